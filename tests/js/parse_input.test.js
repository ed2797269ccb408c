'use strict';
// Input checks of parse and parseSync: empty input, the size limit, the input-context note,
// the nothing-found failure and the async note.
const test = require('node:test');
const assert = require('node:assert/strict');

const { CadenzaParser } = require('../..');
const { ernMessage, minimalMessage, messageOfBytes } = require('../support/ern.js');

const NOTE = ' [Note: This was called via async parse method]';
const EMPTY = 'XML input cannot be empty. Please provide a valid DDEX XML document.';
const TOO_LARGE = 'XML input too large (>100MB). Consider using streaming mode for large files.';
const NOTHING = 'DDEX parsing succeeded but no releases, resources, or deals were found. ' +
  'Please check that the XML contains valid DDEX content.';
const NO_NAMESPACE = 'XML parsing failed: No DDEX ERN namespace found - not a valid DDEX document. ' +
  'Please ensure the input is valid XML and follows DDEX schema.';

const parser = new CadenzaParser();

async function both(xml, message, code = 'InvalidArg', asyncMessage = message + NOTE) {
  assert.throws(() => parser.parseSync(xml), { message, code });
  await assert.rejects(parser.parse(xml), { message: asyncMessage, code });
}

test('empty input: the same reason on both paths, without the note', async () => {
  await both('', EMPTY, 'InvalidArg', EMPTY);
});

test('100,000,000 bytes are parsed; 100,000,001 are refused before parsing', { timeout: 120_000 }, async () => {
  const limit = 100_000_000;
  const atLimit = messageOfBytes(limit);
  assert.equal(Buffer.byteLength(atLimit), limit);
  assert.equal(parser.parseSync(atLimit).messageId, 'MSG-1');
  assert.equal((await parser.parse(atLimit)).messageId, 'MSG-1');
  // Not even well-formed: only the size is looked at.
  await both('<'.repeat(limit + 1), TOO_LARGE);
  // Bytes count, not characters: 50,000,001 two-byte characters.
  await both('é'.repeat(limit / 2 + 1), TOO_LARGE);
});

test('a parse failure carries the byte length and a preview of 100 characters', async () => {
  const context = (bytes, preview) => ` [Input context: ${bytes} bytes, starts with: '${preview}']`;
  const cases = [
    // Line feeds become spaces; carriage returns stay.
    ['<a>\n<b>', context(7, '<a> <b>')],
    ['<a>\r\n<b>', context(8, '<a>\r <b>')],
    ['<r>' + 'x'.repeat(147), context(150, '<r>' + 'x'.repeat(97))],
    // 100 characters whatever their byte length: 2-byte, 3-byte and 4-byte (two UTF-16 units).
    ['<r>' + 'é'.repeat(200), context(3 + 400, '<r>' + 'é'.repeat(97))],
    ['<r>' + '日'.repeat(200), context(3 + 600, '<r>' + '日'.repeat(97))],
    ['<r>' + '\u{1F3B5}'.repeat(200), context(3 + 800, '<r>' + '\u{1F3B5}'.repeat(97))],
    ['<r>', context(3, '<r>')],
    // Lone surrogates arrive as U+FFFD (3 bytes each); a pair as one 4-byte character, also
    // where it straddles 16 code units.
    ['<r>\ud800x\udfff', context(10, '<r>\ufffdx\ufffd')],
    ['<r>' + 'x'.repeat(12) + '\u{1F3B5}' + 'y'.repeat(40), context(59, '<r>' + 'x'.repeat(12) + '\u{1F3B5}' + 'y'.repeat(40))],
  ];
  for (const [xml, note] of cases) await both(xml, NO_NAMESPACE + note);
});

test('the parser\'s own failures keep their status and reason, then the context', async () => {
  const xml = minimalMessage().replace('<ReleaseType>Album</ReleaseType>', '');
  const message = 'Missing required DDEX field: Release/ReleaseType. Please ensure the XML contains all ' +
    'mandatory elements for this message type.';
  assert.throws(() => parser.parseSync(xml), (e) => {
    assert.equal(e.code, 'InvalidArg');
    assert.ok(e.message.startsWith(message + ` [Input context: ${Buffer.byteLength(xml)} bytes, starts with: '<?xml`), e.message);
    assert.ok(!e.message.includes('[Note:'));
    return true;
  });
  await assert.rejects(parser.parse(xml), (e) => e.message.startsWith(message) && e.message.endsWith("']" + NOTE));
});

test('a message with a header and nothing else', async () => {
  await both(ernMessage(), NOTHING);
  await both(ernMessage({ resources: [], releases: [], deals: [] }), NOTHING);
});

test('a message with only resources, only releases or only deals parses', () => {
  assert.equal(parser.parseSync(ernMessage({ resources: [{ ref: 'A1', duration: 'PT1S' }] })).resourceCount, 1);
  assert.equal(parser.parseSync(ernMessage({ releases: [{ ref: 'R1' }] })).releaseCount, 1);
  assert.equal(parser.parseSync(ernMessage({ deals: [{ ref: 'D1' }] })).dealCount, 1);
});

test('parse checks its arguments synchronously and returns no promise', () => {
  for (const bad of [undefined, 42, null, {}, new Uint16Array(4), new ArrayBuffer(4)]) {
    assert.throws(() => parser.parse(bad), { code: 'StringExpected' });
  }
  assert.throws(() => CadenzaParser.prototype.parse.call({}, minimalMessage()),
    { message: 'Failed to unwrap exclusive reference of `CadenzaParser` type from napi value' });
  assert.throws(() => CadenzaParser.prototype.parseSync.call({}, minimalMessage()),
    { message: 'Failed to unwrap exclusive reference of `CadenzaParser` type from napi value' });
});

test('the caller\'s text is left as it was', () => {
  const xml = minimalMessage();
  const copy = String(xml);
  parser.parseSync(xml);
  assert.equal(xml, copy);
});

test('characters where parseSync and stream cut a long document into slices keep their value', async () => {
  // The document is converted 32 Ki code units at a time. A pair at units 32767-32768 straddles
  // the first cut (and moves whole into the next slice, which then ends at 65535); a lone high
  // surrogate is the last unit of that slice and becomes U+FFFD.
  const special = '\u{1F3B5}' + 'b'.repeat(65534 - 32769) + '\ud800z\u00e9';
  const build = (fill) => ernMessage({
    resources: [{ ref: 'A1', title: 'Song', duration: 'PT1M' }],
    releases: [{ ref: 'R1', title: fill + special, tracks: ['A1'] }],
    deals: [{ ref: 'D1', releases: ['R1'] }],
  });
  const fill = 'a'.repeat(32767 - build('').indexOf(special));
  const xml = build(fill);
  assert.equal(xml.codePointAt(32767), 0x1F3B5);
  assert.equal(xml.charCodeAt(65534), 0xD800);
  const title = fill + '\u{1F3B5}' + 'b'.repeat(65534 - 32769) + '\ufffdz\u00e9';
  assert.equal(parser.parseSync(xml).releases[0].title, title);
  assert.equal((await parser.parse(xml)).releases[0].title, title);
  assert.equal((await parser.stream(xml).next()).title, title);
});

test('Latin-1 characters keep their value whether V8 holds the string one byte or two bytes a character', { timeout: 60_000 }, async () => {
  // V8's serializer tags a string by how V8 holds it: '"' one byte, 'c' two bytes a character
  // (after padding bytes of 0, which align the two-byte units).
  const held = (text) => String.fromCharCode(require('node:v8').serialize(text).find((b, i) => i >= 2 && b !== 0));
  const title = 'Café \u00ff\u0080 Ñandú ' + 'x'.repeat(20) + '\u00e9';
  const message = ernMessage({
    resources: [{ ref: 'A1', title: 'Song', duration: 'PT1M' }],
    releases: [{ ref: 'R1', title, tracks: ['A1'] }],
    deals: [{ ref: 'D1', releases: ['R1'] }],
  });
  // A comment of Latin-1 characters makes it some tens of thousands of code units (long
  // enough to be asked how V8 holds it), or over 2 Mi, which parse copies in slices: a Latin-1
  // character on each side of the first cut.
  const cut = 2 << 20;
  const padded = (units) => message.replace('</ern:', () => {
    const at = message.indexOf('</ern:') + '<!--'.length;
    return `<!--${'y'.repeat(units - 1 - at)}\u00e9\u00e8${'z'.repeat(units)}--></ern:`;
  });
  const long = padded(cut);
  assert.equal(long.charCodeAt(cut - 1), 0xe9);
  for (const xml of [padded(40_000), long]) {
    const twoByte = ('\u4e00' + xml).slice(1);
    assert.deepEqual([held(xml), held(twoByte)], ['"', 'c']);
    for (const text of [xml, twoByte]) {
      assert.equal(parser.parseSync(text).releases[0].title, title);
      assert.equal((await parser.parse(text)).releases[0].title, title);
      assert.equal((await parser.stream(text).next()).title, title);
    }
  }
});
