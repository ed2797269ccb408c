'use strict';
// includeRaw: the whole message as a schema-shaped tree under `raw`, after every other key.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const path = require('path');
const { CadenzaParser } = require('../../bindings/node');
const { ernMessage } = require('../support/ern');

const parser = new CadenzaParser();
const fixtures = path.join(__dirname, '..', 'fixtures');
const fixture = (name) => fs.readFileSync(path.join(fixtures, name), 'utf8');

const header = '<MessageHeader><MessageId>M1</MessageId>' +
  '<MessageSender><PartyId>PADPIDA0000000001</PartyId><PartyName><FullName>Sender</FullName></PartyName></MessageSender>' +
  '<MessageRecipient><PartyId>PADPIDA0000000002</PartyId><PartyName><FullName>Shop</FullName></PartyName></MessageRecipient>' +
  '<MessageCreatedDateTime>2024-05-01T00:00:00Z</MessageCreatedDateTime></MessageHeader>';

// A 4.3 message with one Release and one TrackRelease, texts with references and CDATA, an
// element of another namespace, an unknown element, a comment and a processing instruction.
const doc43 = '<?xml version="1.0"?>\n' +
  '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43" xmlns:x="urn:example:ext" ' +
  'AvsVersionId="3" LanguageAndScriptCode="en">' + header +
  '<ResourceList><SoundRecording><ResourceReference>A1</ResourceReference>' +
  '<Type>MusicalWorkSoundRecording</Type>' +
  '<DisplayTitleText IsDefault="true"><![CDATA[Rock & <Roll>]]></DisplayTitleText>' +
  '<DisplayTitle><TitleText>  Tom &amp; Jerry &#x263A; </TitleText></DisplayTitle>' +
  '<!-- checked --><x:Mood level="5">calm</x:Mood><?app keep?>' +
  '<Unknown>u</Unknown><Duration>PT3M5S</Duration>' +
  '</SoundRecording></ResourceList>' +
  '<ReleaseList><Release><ReleaseReference>R1</ReleaseReference><ReleaseType>Single</ReleaseType>' +
  '<ReleaseTitle><TitleText>Song</TitleText></ReleaseTitle>' +
  '<ReleaseResourceReferenceList><ReleaseResourceReference>A1</ReleaseResourceReference></ReleaseResourceReferenceList>' +
  '</Release><TrackRelease><ReleaseReference>R2</ReleaseReference>' +
  '<ReleaseResourceReference>A1</ReleaseResourceReference></TrackRelease></ReleaseList>' +
  '</ern:NewReleaseMessage>';

test('without includeRaw nothing changes; with it, raw comes after every other key', () => {
  const plain = parser.parseSync(doc43, {});
  assert.equal('raw' in plain, false);
  assert.equal('raw' in parser.parseSync(doc43, { includeRaw: false }), false);
  const withRaw = parser.parseSync(doc43, { includeRaw: true });
  assert.deepEqual(Object.keys(withRaw), [...Object.keys(plain), 'raw']);
  const { raw, ...rest } = withRaw;
  assert.deepEqual(rest, plain);
  assert.equal(typeof raw, 'object');
  // The tree stays last beside a validation report.
  assert.deepEqual(Object.keys(parser.parseSync(doc43, { includeRaw: true, validationLevel: 'schema' })).slice(-2),
    ['validation', 'raw']);
});

test('shapes follow the schema of the version, not the count', () => {
  const raw43 = parser.parseSync(doc43, { includeRaw: true }).raw;
  assert.equal(Array.isArray(raw43.ReleaseList.Release), false);  // at most one Release in 4.3
  assert.equal(raw43.ReleaseList.Release.ReleaseReference, 'R1');
  assert.equal(raw43.ReleaseList.TrackRelease.length, 1);
  assert.equal(raw43.ReleaseList.TrackRelease[0].ReleaseReference, 'R2');
  assert.equal(raw43.MessageHeader.MessageRecipient.length, 1);
  assert.equal(raw43['@AvsVersionId'], '3');
  assert.deepEqual(raw43['#attributes'], { 'xmlns:ern': 'http://ddex.net/xml/ern/43', 'xmlns:x': 'urn:example:ext' });
  // Keys in schema order: the document wrote Duration before Title.
  const recording = raw43.ResourceList.SoundRecording[0];
  assert.deepEqual(Object.keys(recording),
    ['ResourceReference', 'Type', 'DisplayTitleText', 'DisplayTitle', 'Duration', 'Title', '#other'].filter(
      (k) => k in recording));

  const raw382 = parser.parseSync(fixture('y_ern382_bom_prolog.xml'), { includeRaw: true }).raw;
  assert.equal(raw382.ReleaseList.Release.length, 1);  // a list of one in 3.8.2
  assert.equal(raw382['@MessageSchemaVersionId'], 'ern/382');
  assert.deepEqual(raw382.ReleaseList.Release[0].ReleaseResourceReferenceList.ReleaseResourceReference, [{ '#text': 'A1' }]);
});

test('texts come through as written: CDATA verbatim, references expanded, nothing trimmed', () => {
  const recording = parser.parseSync(doc43, { includeRaw: true }).raw.ResourceList.SoundRecording[0];
  assert.deepEqual(recording.DisplayTitleText, [{ '@IsDefault': true, '#text': 'Rock & <Roll>' }]);
  assert.equal(recording.DisplayTitle[0].TitleText, '  Tom & Jerry \u263A ');
  assert.equal(recording.Duration, 'PT3M5S');
});

test('elements outside the schema survive in #other, in document order with their index', () => {
  const recording = parser.parseSync(doc43, { includeRaw: true }).raw.ResourceList.SoundRecording[0];
  assert.deepEqual(recording['#other'], [
    { '#name': 'x:Mood', '#ns': 'urn:example:ext', '#index': 4, '#attributes': { level: '5' }, '#children': ['calm'] },
    { '#name': 'Unknown', '#index': 5, '#children': ['u'] },
  ]);
  const kept = parser.parseSync(doc43, {
    includeRaw: true, preserveComments: true, preserveProcessingInstructions: true,
  }).raw.ResourceList.SoundRecording[0];
  assert.deepEqual(kept['#other'], [
    { '#comment': ' checked ', '#index': 4 },
    { '#name': 'x:Mood', '#ns': 'urn:example:ext', '#index': 5, '#attributes': { level: '5' }, '#children': ['calm'] },
    { '#pi': 'app', '#data': 'keep', '#index': 6 },
    { '#name': 'Unknown', '#index': 7, '#children': ['u'] },
  ]);
});

test('parse builds the same tree on the pool, a large one in slices', async () => {
  assert.deepEqual((await parser.parse(doc43, { includeRaw: true })).raw,
    parser.parseSync(doc43, { includeRaw: true }).raw);
  const refs = Array.from({ length: 3000 }, (_, i) => `A${i}`);
  const big = ernMessage({
    resources: refs.map((ref) => ({ ref, isrc: `DEA${ref}`, duration: 'PT3M' })),
    releases: Array.from({ length: 300 }, (_, r) => ({ ref: `R${r}`, tracks: refs.slice(r * 10, r * 10 + 10) })),
  });
  const slow = await parser.parse(big, { includeRaw: true });
  assert.deepEqual(slow.raw, parser.parseSync(big, { includeRaw: true }).raw);
  assert.equal(slow.raw.ResourceList.SoundRecording.length, 3000);
});

test('a document of a megabyte and more gives the same tree and the same verdicts', async () => {
  // A comment of a mebibyte (not kept) makes the document large and leaves its tree unchanged.
  const pad = (doc) => doc.replace('<ResourceList>', `<!--${'x'.repeat(1 << 20)}--><ResourceList>`);
  const small = parser.parseSync(doc43, { includeRaw: true });
  const large = parser.parseSync(pad(doc43), { includeRaw: true });
  assert.deepEqual(large, small);
  // More calls at once than the pool has workers: a tree's reading that no worker has taken is
  // done by the call's own worker.
  const all = await Promise.all(Array.from({ length: 24 }, () => parser.parse(pad(doc43), { includeRaw: true })));
  for (const result of all) assert.deepEqual(result, small);
  // A text the tree could be built from but the message's checks refuse; a tag nested too deep.
  for (const broken of [
    pad(doc43).replace('<ReleaseReference>R1<', '<ReleaseReference>R&#1;<'),
    pad(doc43).replace('<Duration>PT3M5S</Duration>', '<a>'.repeat(200) + '</a>'.repeat(200)),
  ]) {
    let expected;
    try { parser.parseSync(broken); } catch (error) { expected = error.message; }
    assert.ok(expected);
    assert.throws(() => parser.parseSync(broken, { includeRaw: true }), (error) => error.message === expected);
    await assert.rejects(parser.parse(broken, { includeRaw: true }), (error) => error.message.startsWith(expected));
  }
});
