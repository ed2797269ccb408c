'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const { CadenzaParser } = require('../..');

const parser = new CadenzaParser();
const NS = {
  V3_8_2: 'http://ddex.net/xml/ern/382',
  V4_2: 'http://ddex.net/xml/ern/42',
  V4_3: 'http://ddex.net/xml/ern/43',
};

function context(xml) {
  const preview = Array.from(xml).slice(0, 150).join('').replaceAll('\n', ' ');
  return ` [Version detection failed on ${Buffer.byteLength(xml)} bytes of input starting with: '${preview}']`;
}

function wrapped(message, xml) {
  return `XML parsing failed: ${message}. Please ensure the input is valid XML and follows DDEX schema.${context(xml)}`;
}

test('returns the version of each ERN namespace', () => {
  for (const [version, uri] of Object.entries(NS)) {
    const xml = `<?xml version="1.0" encoding="UTF-8"?>\n<ern:NewReleaseMessage xmlns:ern="${uri}" MessageSchemaVersionId="ern/x"><MessageHeader/></ern:NewReleaseMessage>`;
    assert.equal(parser.detectVersion(xml), version);
  }
  assert.equal(parser.detectVersion(` \t\r\n\u00a0\u3000<M xmlns="${NS.V4_2}"/>`), 'V4_2');
});

test('input checks come first, with no context', () => {
  const cases = [
    ['', 'XML input cannot be empty. Cannot detect version of empty content.'],
    ['   \n\t ', 'Input does not appear to be XML. Version detection requires valid XML content.'],
    ['hello <M/>', 'Input does not appear to be XML. Version detection requires valid XML content.'],
    ['\u2028\u205f', 'Input does not appear to be XML. Version detection requires valid XML content.'],
    // A byte-order mark is skipped, but is no white space of its own.
    ['\ufeff hello', 'Input does not appear to be XML. Version detection requires valid XML content.'],
    ['\ufeff', 'Input does not appear to be XML. Version detection requires valid XML content.'],
  ];
  for (const [xml, message] of cases) {
    assert.throws(() => parser.detectVersion(xml), { message, code: 'InvalidArg' }, JSON.stringify(xml));
  }
});

test('each detection failure carries the wrapped message and the input note', () => {
  const cases = [
    [`<M><R xmlns="${NS.V4_3}"/></M>`, 'No DDEX ERN namespace found - not a valid DDEX document'],
    ['<!-- only a comment -->', 'No root element found - invalid XML'],
    [`<M xmlns="${NS.V4_3}" a="1" a="2"/>`,
      'Invalid XML attribute: position 44: duplicated attribute, previous declaration at position 38'],
    ['<', 'XML parsing error: syntax error: tag not closed: `>` not found before end of input at position 0'],
    ['</M>', 'XML parsing error: ill-formed document: close tag `</M>` does not match any open tag at position 0'],
  ];
  for (const [xml, message] of cases) {
    assert.throws(() => parser.detectVersion(xml), { message: wrapped(message, xml), code: 'InvalidArg' });
  }
});

test('the version is the root element\'s own namespace, matched exactly', () => {
  const found = [
    [`<ern:M xmlns:x="urn:x:${NS.V3_8_2}" xmlns:ern="${NS.V4_3}"/>`, 'V4_3'],
    [`<ern:M xmlns="${NS.V3_8_2}" xmlns:ern="${NS.V4_2}"/>`, 'V4_2'],
    [`<M xmlns:ern="${NS.V4_3}" xmlns="${NS.V3_8_2}"/>`, 'V3_8_2'],
  ];
  for (const [xml, version] of found) assert.equal(parser.detectVersion(xml), version, xml);
  const message = 'No DDEX ERN namespace found - not a valid DDEX document';
  for (const xml of [`<M xmlns="${NS.V4_3}0"/>`, `<M xmlns="${NS.V4_3}EVIL"/>`, `<ern:M xmlns="${NS.V4_3}"/>`,
    `<M xmlns:ern="${NS.V4_3}"/>`, `<M xmlns="${NS.V4_3}/release.xsd"/>`]) {
    assert.throws(() => parser.detectVersion(xml), { message: wrapped(message, xml), code: 'InvalidArg' });
  }
});

test('the note previews 150 characters of the whole input and counts its bytes', () => {
  // 200 characters, some of them multi-byte, with line feeds, carriage returns, tabs and quotes.
  const body = 'é\n"\r\t\'ü'.repeat(40);
  const xml = `  <M a="${body}"/>`.slice(0, 200);
  assert.equal(Array.from(xml).length, 200);
  let error;
  try { parser.detectVersion(xml); } catch (e) { error = e; }
  assert.ok(error);
  const preview = Array.from(xml).slice(0, 150).join('').replaceAll('\n', ' ');
  assert.ok(error.message.endsWith(
    ` [Version detection failed on ${Buffer.byteLength(xml)} bytes of input starting with: '${preview}']`));
  assert.ok(Buffer.byteLength(xml) > 200);
  assert.ok(preview.includes('\r') && !preview.includes('\n'));
  // Astral characters count as one scalar value each.
  const astral = `<M>${'🎵'.repeat(200)}`;
  assert.throws(() => parser.detectVersion(astral), (e) => e.message.endsWith(`starting with: '<M>${'🎵'.repeat(147)}']`));
});

test('a non-string argument fails with StringExpected', () => {
  for (const args of [[42], [], [undefined], [null], [true], [{}], [['<a/>']], [() => '<a/>'], [Symbol('x')], [10n]]) {
    assert.throws(() => parser.detectVersion(...args), (error) => {
      assert.equal(error.code, 'StringExpected');
      assert.match(error.message, /cannot|Cannot/);
      return true;
    });
  }
  assert.throws(() => parser.detectVersion(42), { message: 'Cannot convert the number `42` into a string' });
  assert.throws(() => parser.detectVersion(), { message: 'Cannot convert `undefined` into a string' });
  assert.throws(() => parser.detectVersion(false), { message: 'Cannot convert the boolean `false` into a string' });
  assert.throws(() => parser.detectVersion({}), { message: 'Cannot convert an object into a string' });
  assert.throws(() => parser.detectVersion(() => 1), { message: 'Cannot convert a function into a string' });
});

test('extra arguments are ignored', () => {
  assert.equal(parser.detectVersion(`<M xmlns="${NS.V3_8_2}"/>`, 1, 2), 'V3_8_2');
});
