'use strict';
// The pieces of the command-line tool that carry logic of their own.
const test = require('node:test');
const assert = require('node:assert/strict');

const { positionIn, lineAndColumn } = require('../../lib/cli/position');
const { firstInvalidUtf8 } = require('../../lib/cli/decode');
const { runOrdered } = require('../../lib/cli/run_ordered');

test('positionIn finds the fault position of each message form, not the preview\'s', () => {
  const cases = [
    ["Malformed XML at position 506: Invalid element name: '1Release'. Please check", 506],
    ['Unclosed XML tags at position 0: []. Please ensure all tags are properly closed.', 0],
    ['XML parsing failed: Attribute error: position 39: duplicated attribute, previous declaration at position 12.', 39],
    ['XML structure error: Unescape error at 494: at 6..10: unrecognized entity `nbsp`.', 494],
    ['XML structure error: Attribute unescape error at 61: at 1..6: unrecognized entity `bogus`.', 61],
    ['Invalid UTF-8 encoding: UTF-8 decoding error at position 0: invalid utf-8 sequence', 0],
    ['XML parsing failed: XML parsing error: ill-formed document: expected `</a>`, but `</b>` was found at position 7. Please', 7],
    ["Missing required DDEX field: Release/ReleaseType. [Input context: 9 bytes, starts with: 'position 7']", undefined],
    ["XML parsing failed: No root element found - invalid XML. [Version detection failed on 12 bytes of input starting with: '<!-- position 3'", undefined],
  ];
  for (const [message, expected] of cases) assert.equal(positionIn(message), expected, message);
});

test('lineAndColumn counts lines at LF, CR LF and lone CR, and columns in characters', () => {
  const cases = [
    ['abc', 0, 1, 1],
    ['abc', 3, 1, 4],
    ['a\nbc', 2, 2, 1],
    ['a\r\nbc', 4, 2, 2],
    ['a\r\nbc', 2, 1, 3], // between CR and LF the line has not ended yet
    ['a\rb', 2, 2, 1],
    ['é—x\ny', 6, 1, 4], // é is 2 bytes, — 3
    ['😀x', 4, 1, 2],
    ['\ufeffab\nc', 3, 2, 1], // positions start after the byte-order mark
    ['ab', 99, 1, 3],
  ];
  for (const [text, position, line, column] of cases) {
    assert.deepEqual(lineAndColumn(text, position), { line, column }, JSON.stringify([text, position]));
  }
});

test('firstInvalidUtf8 agrees with the fatal TextDecoder', () => {
  const decoder = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
  const valid = (bytes) => { try { decoder.decode(bytes); return true; } catch { return false; } };
  const table = [
    [[0x41, 0xc3, 0xa9], 3],
    [[0x41, 0xe9, 0x42], 1],
    [[0xc0, 0x80], 0], // overlong
    [[0xed, 0xa0, 0x80], 0], // surrogate
    [[0xf4, 0x90, 0x80, 0x80], 0], // above U+10FFFF
    [[0x41, 0xe2, 0x82], 1], // truncated at the end
    [[0xf0, 0x9f, 0x98, 0x80, 0x80], 4],
  ];
  for (const [bytes, expected] of table) assert.equal(firstInvalidUtf8(Uint8Array.from(bytes)), expected, bytes.join());
  // Random short sequences weighted towards the interesting lead and continuation bytes.
  const pick = [0x00, 0x41, 0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff];
  let seed = 7;
  const random = () => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed; };
  for (let round = 0; round < 20000; round++) {
    const bytes = Uint8Array.from({ length: 1 + (random() % 6) }, () => pick[random() % pick.length]);
    const offset = firstInvalidUtf8(bytes);
    assert.equal(offset === bytes.length, valid(bytes), Array.from(bytes).join());
    if (offset < bytes.length) assert.ok(valid(bytes.subarray(0, offset)), Array.from(bytes).join());
  }
});

test('runOrdered emits in item order, bounded by its concurrency', async () => {
  const items = Array.from({ length: 200 }, (_, i) => i);
  let running = 0;
  let peak = 0;
  const emitted = [];
  await runOrdered(items, { concurrency: 5 }, async (item) => {
    running += 1;
    peak = Math.max(peak, running);
    await new Promise((resolve) => setTimeout(resolve, (item * 7919) % 5));
    running -= 1;
    return item * 2;
  }, (value, index) => { emitted.push([index, value]); });
  assert.deepEqual(emitted, items.map((i) => [i, i * 2]));
  assert.equal(peak, 5);
});

test('runOrdered throws a task\'s rejection after emitting what came before it', async () => {
  const emitted = [];
  await assert.rejects(runOrdered([0, 1, 2, 3], { concurrency: 2 }, async (item) => {
    if (item === 2) throw new Error('task 2');
    return item;
  }, (value) => { emitted.push(value); }), /task 2/);
  assert.deepEqual(emitted, [0, 1]);
});
