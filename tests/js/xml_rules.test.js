'use strict';
// XML's rules as the JavaScript surface shows them: what may follow the root element, control
// characters, attribute values as written, character data across CDATA and comments, and the
// CLI's line and column for the document offsets that errors carry.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { CadenzaParser } = require('../..');

const root = path.join(__dirname, '..', '..');
const parser = new CadenzaParser();
const single = fs.readFileSync(path.join(root, 'tests', 'fixtures', 'y_ern43_single.xml'), 'utf8');
const END = '</ern:NewReleaseMessage>';

// The document on the graph path, and on the single pass with a comment that takes it over 10 MiB.
function bothPaths(xml) {
  const large = xml.replace(END, `<!-- ${'x'.repeat(11 << 20)} -->\n${END}`);
  return [xml, large];
}

function failure(fn) {
  try {
    fn();
  } catch (error) {
    return error;
  }
  assert.fail('expected a failure');
}

test('content after the root element fails, with its position, on both paths', () => {
  for (const xml of bothPaths(single)) {
    const doc = `${xml}<ReleaseList><Release/></ReleaseList>`;
    const error = failure(() => parser.parseSync(doc));
    const at = Buffer.byteLength(xml);
    assert.equal(error.code, 'InvalidArg');
    assert.match(error.message, new RegExp('^XML parsing failed: XML parsing error: ill-formed document: ' +
      `only comments, processing instructions and white space may follow the root element at position ${at}\\.`));
  }
  // Comments, processing instructions and white space may follow it.
  assert.equal(parser.parseSync(`${single}\n<!-- end --><?pi x?>\n`).releases.length, 1);
});

test('the release stream fails on content after the root as parse does', async () => {
  const doc = `${single}<ReleaseList><Release/></ReleaseList>`;
  const stream = parser.stream(doc);
  assert.equal((await stream.next()).releaseReference, 'R1');
  await assert.rejects(stream.next(), { code: 'InvalidArg', message: /may follow the root element at position \d+/ });
});

test('control characters other than TAB, LF and CR fail in text, values and references', () => {
  const cases = [
    [single.replace('<ResourceReference>A1<', '<ResourceReference>A\u0000B<'), /0x0 character is not permitted in XML at position \d+/],
    [single.replace('<TitleText>Song</TitleText></Title>', '<TitleText>So&#x1B;ng</TitleText></Title>'),
      /invalid character reference: 0x1b character is not permitted in XML/],
    [single.replace('<UseType>', '<UseType UserDefinedValue="\u0007">'), /Attribute error: position \d+: 0x7 character is not permitted in XML/],
  ];
  for (const [xml, message] of cases) {
    for (const doc of bothPaths(xml)) assert.match(failure(() => parser.parseSync(doc)).message, message);
  }
});

test('an attribute value is checked as written: R&amp;B and x&lt;y are legal', () => {
  const xml = single.replace('<UseType>Stream</UseType>',
    '<UseType>Stream</UseType><UseType UserDefinedValue="R&amp;B x&lt;y">UserDefined</UseType>');
  for (const doc of bothPaths(xml)) assert.equal(parser.parseSync(doc).releases.length, 1);
});

test('CDATA is character data, and text split by comments keeps its inner spaces', async () => {
  const xml = single
    .replace('<MessageId>MSG-1</MessageId>', '<MessageId><![CDATA[X]]></MessageId>')
    .replace('<ReleaseTitle><TitleText>Song</TitleText>', '<ReleaseTitle><TitleText>Rock <!-- c --> Roll</TitleText>')
    .replace('<Title><TitleText>Song</TitleText>', '<Title><TitleText><![CDATA[Rock & Roll]]></TitleText>');
  for (const doc of bothPaths(xml)) {
    const result = parser.parseSync(doc);
    assert.equal(result.messageId, 'X');
    assert.equal(result.releases[0].title, 'Rock  Roll');
    assert.equal(result.releases[0].tracks[0].title, 'Rock & Roll');
  }
  const summary = await parser.stream(xml).next();
  assert.equal(summary.title, 'Rock  Roll');
});

test('the CLI places attribute, reference (also in an attribute value) and end-tag faults at their line and column', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-xml-'));
  const lines = single.split('\n');
  const cases = [
    // A duplicate attribute on the deal's line: at the second key.
    ['duplicate.xml', lines.map((l) => l.replace('<Deal>', '<Deal a="1" a="2">')), 'a="2"'],
    ['entity.xml', lines.map((l) => l.replace('<TitleText>Song</TitleText></Title>', '<TitleText>So &bogus; ng</TitleText></Title>')), '&bogus;'],
    ['end_tag.xml', lines.map((l) => l.replace('</ReleaseType>', '</ReleaseTyp>')), '</ReleaseTyp>'],
    // A reference that cannot be expanded inside an attribute value: at its '&'.
    ['attribute_entity.xml', lines.map((l) => l.replace('<Deal>', '<Deal a="x &bogus; y">')), '&bogus;'],
  ];
  for (const [name, docLines, marker] of cases) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, docLines.join('\n'));
    const line = docLines.findIndex((l) => l.includes(marker));
    const column = docLines[line].indexOf(marker) + 1;
    const run = spawnSync(process.execPath, [path.join(root, 'bin', 'cadenza.js'), 'check', '--json', file], { encoding: 'utf8' });
    const out = JSON.parse(run.stdout.trim().split('\n')[0]);
    assert.deepEqual([out.error.line, out.error.column], [line + 1, column], `${name}: ${out.error.message}`);
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

test('sanityCheck and detectVersion take the root element\'s own namespace, exactly', async () => {
  const extension = single.replace('<ern:NewReleaseMessage ', '<ern:NewReleaseMessage xmlns:x="urn:x:http://ddex.net/xml/ern/382" ');
  assert.equal(parser.detectVersion(extension), 'V4_3');
  assert.equal((await parser.sanityCheck(extension)).version, 'V4_3');
  assert.equal(parser.parseSync(extension).version, 'V4_3');
  for (const uri of ['http://ddex.net/xml/ern/430', 'http://ddex.net/xml/ern/43EVIL']) {
    const result = await parser.sanityCheck(single.replace('http://ddex.net/xml/ern/43"', `${uri}"`));
    assert.equal(result.isValid, false);
    assert.match(result.errors[0], /No DDEX ERN namespace found - not a valid DDEX document/);
  }
});
