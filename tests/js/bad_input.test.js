'use strict';
// Hostile input: every call returns a version or throws an Error with a code, never crashes or
// hangs.
const test = require('node:test');
const assert = require('node:assert/strict');

const { CadenzaParser } = require('../..');

const parser = new CadenzaParser();
const NS43 = 'http://ddex.net/xml/ern/43';

function outcome(xml) {
  try {
    return { version: parser.detectVersion(xml) };
  } catch (error) {
    assert.ok(error instanceof Error);
    assert.equal(typeof error.code, 'string');
    assert.equal(typeof error.message, 'string');
    return { error };
  }
}

// Small deterministic generator, so a failure can be replayed.
function* randomStrings(seed, count) {
  let x = seed >>> 0;
  const next = () => {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    return x;
  };
  const alphabet = '<>/?!-[]="\' &;#x:abcnsXML\u0000\u00ff\ud800\udfff\ufeff\n';
  for (let i = 0; i < count; i++) {
    const length = next() % 300;
    let s = '<';
    for (let j = 0; j < length; j++) {
      s += next() % 4 === 0 ? String.fromCharCode(next() % 0x10000) : alphabet[next() % alphabet.length];
    }
    yield s;
  }
}

test('random input', { timeout: 60_000 }, () => {
  for (const xml of randomStrings(0x5eed, 5000)) outcome(xml);
  const bytes = Buffer.alloc(1 << 16);
  for (let i = 0; i < bytes.length; i++) bytes[i] = (i * 2654435761) >>> 24;
  outcome('<' + bytes.toString('latin1'));
  outcome('<' + bytes.toString('utf8'));
});

test('lone surrogates arrive as replacement characters', () => {
  assert.equal(outcome(`<M xmlns="${NS43}" a="\ud800\udc00\udfff"/>`).version, 'V4_3');
  const { error } = outcome('<M a="\ud800">\udfff');
  assert.match(error.message, /No DDEX ERN namespace found/);
  // The preview shows what the native side saw: U+FFFD for each lone surrogate.
  assert.ok(error.message.includes('\ufffd">\ufffd'));
});

test('a lone "<"', () => {
  const { error } = outcome('<');
  assert.equal(error.code, 'InvalidArg');
  assert.match(error.message, /tag not closed/);
});

test('10 MB of "<"', { timeout: 60_000 }, () => {
  const { error } = outcome('<'.repeat(10 * 1024 * 1024));
  assert.equal(error.code, 'InvalidArg');
  assert.match(error.message, /on 10485760 bytes of input starting with: '<{150}'\]$/);
});

test('a root start tag with 100,000 attributes', { timeout: 60_000 }, () => {
  const attrs = Array.from({ length: 100_000 }, (_, i) => ` a${i}="${i}"`).join('');
  assert.equal(outcome(`<M${attrs} xmlns="${NS43}"/>`).version, 'V4_3');
  // A duplicate at the very end is still found.
  const { error } = outcome(`<M xmlns="${NS43}"${attrs} a0="x"/>`);
  assert.match(error.message, /duplicated attribute, previous declaration at position 38/);
});

test('NUL bytes: XML forbids them, in values and names alike', () => {
  assert.match(outcome(`<M xmlns="${NS43}" a="\u0000"/>`).error.message,
    /^XML parsing failed: Invalid XML attribute: position 41: 0x0 character is not permitted in XML\./);
  const { error } = outcome('\u0000<M/>');
  assert.equal(error.message, 'Input does not appear to be XML. Version detection requires valid XML content.');
  assert.match(outcome('<M\u0000/>').error.message,
    /^XML parsing failed: XML parsing error: ill-formed document: 0x0 character is not permitted in XML at position 2\./);
  // What follows the root's start tag is not read by detection.
  assert.equal(outcome(`<M xmlns="${NS43}"/>\u0000`).version, 'V4_3');
});
