'use strict';
// A 100 MB document made of one huge text: refused one byte over the limit, parsed at it.
const test = require('node:test');
const assert = require('node:assert/strict');

const { CadenzaParser } = require('../..');
const { minimalMessage } = require('../support/ern.js');

const parser = new CadenzaParser();
const LIMIT = 100_000_000;
const TOO_LARGE = 'XML input too large (>100MB). Consider using streaming mode for large files.';

// A valid message of exactly `bytes` bytes whose bulk is one text event of `element`, written
// with a few multi-byte characters and references so that it is not a plain run of one byte.
function hugeText(bytes, element) {
  const open = `<${element}>`;
  const close = `</${element}>`;
  const base = Buffer.byteLength(minimalMessage('MSG-1', open + close));
  const head = 'é日\u{1F3B5}&amp;&#x41;';
  const fill = bytes - base - Buffer.byteLength(head);
  return minimalMessage('MSG-1', open + head + 'x'.repeat(fill) + close);
}

test('one text of 100 MB: 100,000,001 bytes are refused, 100,000,000 parse', { timeout: 180_000 }, async () => {
  let xml = hugeText(LIMIT + 1, 'Padding');
  assert.equal(Buffer.byteLength(xml), LIMIT + 1);
  assert.throws(() => parser.parseSync(xml), { message: TOO_LARGE, code: 'InvalidArg' });
  await assert.rejects(parser.parse(xml), { code: 'InvalidArg' });
  xml = hugeText(LIMIT, 'Padding');
  assert.equal(Buffer.byteLength(xml), LIMIT);
  const result = parser.parseSync(xml);
  assert.equal(result.messageId, 'MSG-1');
  assert.equal(result.releaseCount, 1);
  assert.equal(parser.detectVersion(xml), 'V4_3');
});

test('a 20 MB text that the result keeps arrives whole', { timeout: 120_000 }, async () => {
  const text = 'ü'.repeat(5_000_000) + 'x'.repeat(10_000_000);
  const xml = minimalMessage(text);
  assert.equal(parser.parseSync(xml).messageId, text);
  assert.equal((await parser.parse(xml)).messageId, text);
});
