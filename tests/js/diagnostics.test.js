'use strict';
// sanityCheck (version detection on the pool) and getDetailedError (the categorised report).
const test = require('node:test');
const assert = require('node:assert/strict');

const { CadenzaParser } = require('../..');
const { minimalMessage } = require('../support/ern.js');

const parser = new CadenzaParser();
const NS = {
  V3_8_2: 'http://ddex.net/xml/ern/382',
  V4_2: 'http://ddex.net/xml/ern/42',
  V4_3: 'http://ddex.net/xml/ern/43',
};
const root = (uri) => `<?xml version="1.0"?>\n<ern:NewReleaseMessage xmlns:ern="${uri}"><MessageHeader/></ern:NewReleaseMessage>`;

const invalid = (message) => ({ isValid: false, version: 'Unknown', errors: [message], warnings: [] });

test('sanityCheck detects each ERN version', async () => {
  for (const [version, uri] of Object.entries(NS)) {
    assert.deepEqual(await parser.sanityCheck(root(uri)), { isValid: true, version, errors: [], warnings: [] });
  }
  // Leading Unicode white space before the root, and keys in their fixed order.
  const spaced = await parser.sanityCheck(`   \u3000\n<M xmlns="${NS.V4_2}"/>`);
  assert.deepEqual(Object.keys(spaced), ['isValid', 'version', 'errors', 'warnings']);
  assert.equal(spaced.version, 'V4_2');
});

test('sanityCheck reports a failed detection with its user-facing reason and no input note', async () => {
  assert.deepEqual(await parser.sanityCheck('<root xmlns="urn:example"/>'), invalid(
    'XML parsing failed: No DDEX ERN namespace found - not a valid DDEX document. ' +
    'Please ensure the input is valid XML and follows DDEX schema.'));
  // The same reason that detectVersion throws, without its " [Version detection failed on ...]".
  for (const xml of ['<a/>', '<', '<a><b></a>', '  <!-- only a comment -->', '<x:y xmlns:x="http://ddex.net/xml/ern/9"/>']) {
    let thrown;
    try { parser.detectVersion(xml); } catch (error) { thrown = error; }
    const reason = thrown.message.slice(0, thrown.message.indexOf(' [Version detection failed on '));
    assert.deepEqual(await parser.sanityCheck(xml), invalid(reason), xml);
  }
});

test('sanityCheck of empty and non-XML text', async () => {
  assert.deepEqual(await parser.sanityCheck(''), invalid('XML input cannot be empty for sanity check'));
  for (const text of ['hello', '   ', '\n\t', 'x<root/>', '\uFEFF', ' \uFEFF<a/>']) {
    assert.deepEqual(await parser.sanityCheck(text), invalid('Input does not appear to be valid XML'), JSON.stringify(text));
  }
});

test('sanityCheck checks its argument synchronously', () => {
  assert.throws(() => parser.sanityCheck(42), { code: 'StringExpected' });
  assert.throws(() => parser.sanityCheck(), { code: 'StringExpected' });
  assert.throws(() => CadenzaParser.prototype.sanityCheck.call({}, '<a/>'),
    { message: 'Failed to unwrap exclusive reference of `CadenzaParser` type from napi value' });
});

const XML_ADVICE = ['Validate your XML syntax', 'Check for malformed elements or attributes', 'Ensure proper XML encoding (UTF-8)'];
const GENERAL_ADVICE = ['Please check the input and try again'];

test('getDetailedError returns the exact record of each category, keys in order', () => {
  const valid = minimalMessage();
  const cases = [
    [valid.replace('<ReleaseType>Album</ReleaseType>', ''), {
      errorType: 'MISSING_FIELD',
      message: 'Missing required DDEX field: Release/ReleaseType',
      field: 'Release/ReleaseType',
      context: 'DDEX schema validation',
      suggestions: ['Check the DDEX specification for required fields', 'Ensure your XML includes all mandatory elements'],
    }],
    [valid.replace('</MessageId>', '</MessageID>'), {
      errorType: 'XML_ERROR',
      message: 'XML parsing failed: XML parsing error: ill-formed document: expected `</MessageId>`, but `</MessageID>` was found at position 132',
      context: 'XML structure validation',
      suggestions: XML_ADVICE,
    }],
    // A failed version detection, with no input note; the empty text is parsed too.
    ['<root/>', {
      errorType: 'XML_ERROR',
      message: 'XML parsing failed: No DDEX ERN namespace found - not a valid DDEX document',
      context: 'XML structure validation',
      suggestions: XML_ADVICE,
    }],
    ['', {
      errorType: 'XML_ERROR',
      message: 'XML parsing failed: No root element found - invalid XML',
      context: 'XML structure validation',
      suggestions: XML_ADVICE,
    }],
    // A document of a few kilobytes with a document type declaration.
    [valid.replace('<ern:NewReleaseMessage', '<!DOCTYPE ern:NewReleaseMessage>\n<ern:NewReleaseMessage')
      .replace('</ern:NewReleaseMessage>', `<!--${'x'.repeat(3000)}--></ern:NewReleaseMessage>`), {
      errorType: 'GENERAL_ERROR',
      message: 'Security violation: DTD declarations are disabled for security',
      suggestions: GENERAL_ADVICE,
    }],
    [valid.replace('</ern:NewReleaseMessage>', ''), {
      errorType: 'GENERAL_ERROR',
      message: `Unclosed tags at position ${Buffer.byteLength(valid) - '</ern:NewReleaseMessage>'.length}: ["NewReleaseMessage"]`,
      suggestions: GENERAL_ADVICE,
    }],
  ];
  for (const [xml, expected] of cases) {
    const record = parser.getDetailedError(xml);
    assert.deepEqual(record, expected);
    assert.deepEqual(Object.keys(record), Object.keys(expected), expected.message);
  }
});

test('getDetailedError of a document that parses throws "No error found"', () => {
  assert.throws(() => parser.getDetailedError(minimalMessage()),
    { message: 'No error found - parsing succeeded', code: 'GenericFailure' });
  assert.throws(() => parser.getDetailedError(null), { code: 'StringExpected' });
});
