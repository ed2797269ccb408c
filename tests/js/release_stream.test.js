'use strict';
// stream(), ReleaseStream.next() / progress() and for await: the document's releases in order.
const test = require('node:test');
const assert = require('node:assert/strict');

const { CadenzaParser, ReleaseStream } = require('../..');

const parser = new CadenzaParser();
const ASYNC_NOTE = ' [Note: This was called via async parse method]';
const EMPTY_REASON = 'XML input cannot be empty. Please provide a valid DDEX XML document.';

const header = '<MessageHeader><MessageId>M1</MessageId>' +
  '<MessageSender><PartyId>S</PartyId><PartyName><FullName>Sender</FullName></PartyName></MessageSender>' +
  '<MessageRecipient><PartyId>R</PartyId><PartyName><FullName>Recipient</FullName></PartyName></MessageRecipient>' +
  '<MessageCreatedDateTime>2024-05-01T00:00:00Z</MessageCreatedDateTime></MessageHeader>';
const refs = (...ids) => `<ReleaseResourceReferenceList>${ids.map((id) => `<ReleaseResourceReference>${id}</ReleaseResourceReference>`).join('')}</ReleaseResourceReferenceList>`;

// Three releases: complete; no reference, title or resources (the builder's defaults); no type.
const RELEASES = [
  '<Release><ReleaseReference>R1</ReleaseReference><ReleaseTitle><TitleText>First</TitleText></ReleaseTitle>' +
    `<ReleaseType>Album</ReleaseType>${refs('A1', 'A2')}</Release>`,
  '<Release><ReleaseType>Single</ReleaseType></Release>',
  `<Release><ReleaseReference>R3</ReleaseReference><ReleaseTitle><TitleText>Third</TitleText></ReleaseTitle>${refs('A2')}</Release>`,
];
const message = ({ releases = RELEASES, tail = '' } = {}) =>
  '<?xml version="1.0" encoding="UTF-8"?>\n<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43">' + header +
  '<ResourceList><SoundRecording><ResourceReference>A1</ResourceReference><Title><TitleText>Song</TitleText></Title></SoundRecording></ResourceList>' +
  `<ReleaseList>${releases.join('')}</ReleaseList>` +
  '<DealList><ReleaseDeal><DealReleaseReference>R1</DealReleaseReference><Deal><DealReference>D1</DealReference></Deal></ReleaseDeal></DealList>' +
  `${tail}</ern:NewReleaseMessage>`;
const XML = message();

const SUMMARIES = [
  { releaseReference: 'R1', title: 'First', releaseType: 'Album', resourceCount: 2 },
  { releaseReference: 'R_V4_3', title: 'Release V4_3', releaseType: 'Single', resourceCount: 0 },
  { releaseReference: 'R3', title: 'Third', resourceCount: 1 },
];

// What parse rejects with for xml, without its async note.
async function parseRejection(xml) {
  const error = await parser.parse(xml).then(() => assert.fail('parse succeeded'), (e) => e);
  assert.ok(error.message.endsWith(ASYNC_NOTE), error.message);
  return { message: error.message.slice(0, -ASYNC_NOTE.length), code: error.code };
}

test('next() hands out one summary per release in document order, then null on every call', async () => {
  const s = parser.stream(XML);
  assert.ok(s instanceof ReleaseStream);
  for (const expected of SUMMARIES) {
    const summary = await s.next();
    assert.deepEqual(summary, expected);
    assert.deepEqual(Object.keys(summary), Object.keys(expected));
  }
  assert.ok(!('releaseType' in SUMMARIES[2]));
  for (let i = 0; i < 3; i++) assert.equal(await s.next(), null);
});

test('a 3.8.2 release without a ReleaseType has the empty type text, as in parse', async () => {
  const summaries = [];
  for await (const summary of parser.stream(XML.replace('/ern/43"', '/ern/382"'))) summaries.push(summary);
  assert.deepEqual(summaries.map((summary) => summary.releaseType), ['Album', 'Single', '']);
});

test('progress() reports bytes read, summaries handed out and time spent', async () => {
  const s = parser.stream(XML, { chunkSize: 1, maxMemory: 10 });
  assert.deepEqual(await s.progress(), { bytesProcessed: 0, releasesParsed: 0, elapsedMs: 0 });

  await s.next();
  const first = await s.progress();
  assert.deepEqual(Object.keys(first), ['bytesProcessed', 'releasesParsed', 'elapsedMs']);
  // The reader stops right after the end tag of the first release.
  assert.equal(first.bytesProcessed, Buffer.byteLength(XML.slice(0, XML.indexOf('</Release>') + '</Release>'.length)));
  assert.equal(first.releasesParsed, 1);
  assert.ok(first.elapsedMs > 0);

  await s.next();
  await s.next();
  assert.equal(await s.next(), null);
  const end = await s.progress();
  assert.equal(end.bytesProcessed, Buffer.byteLength(XML));
  assert.equal(end.releasesParsed, 3);
  assert.ok(end.elapsedMs >= first.elapsedMs);
  await s.next();
  assert.deepEqual(await s.progress(), end);  // nothing more is read after the end
});

test('concurrent next() calls get distinct releases in call order', async () => {
  const releases = Array.from({ length: 300 }, (_, i) =>
    `<Release><ReleaseReference>R${i}</ReleaseReference><ReleaseType>Album</ReleaseType></Release>`);
  const s = parser.stream(message({ releases }));
  const calls = Array.from({ length: 303 }, () => s.next());
  const [progress, results] = await Promise.all([s.progress(), Promise.all(calls)]);
  assert.deepEqual(results.slice(0, 300).map((r) => r.releaseReference), releases.map((_, i) => `R${i}`));
  assert.deepEqual(results.slice(300), [null, null, null]);
  assert.ok(progress.releasesParsed <= 300);
  assert.equal((await s.progress()).releasesParsed, 300);
});

test('a fault after the last release rejects the next() that reaches it, as parse reports it', async () => {
  for (const tail of ['<!DOCTYPE late>', '<Late></Later>', '<Late a="1" a="2"/>', '<1bad/>']) {
    const xml = message({ tail });
    const expected = await parseRejection(xml);
    const s = parser.stream(xml);
    for (const summary of SUMMARIES) assert.deepEqual(await s.next(), summary);
    await assert.rejects(s.next(), expected, tail);
    // A failed stream stays failed.
    await assert.rejects(s.next(), expected);
    await assert.rejects(s.next(), expected);
    assert.equal((await s.progress()).releasesParsed, 3);
  }
  // The exact text: the user-facing reason, then the note on the input.
  const xml = message({ tail: '<!DOCTYPE late>' });
  const s = parser.stream(xml);
  for (let i = 0; i < 3; i++) await s.next();
  await assert.rejects(s.next(), {
    code: 'GenericFailure',
    message: 'Security violation: DTD declarations are disabled for security. The DDEX message contains ' +
      'potentially unsafe content that violates security policies. ' +
      `[Input context: ${Buffer.byteLength(xml)} bytes, starts with: '${xml.slice(0, 100).replace('\n', ' ')}']`,
  });
});

test('a fault between releases ends the releases where parse would fail', async () => {
  const releases = [RELEASES[0], '<Oops></Release>', RELEASES[2]];
  const xml = message({ releases });
  const expected = await parseRejection(xml);
  assert.equal(expected.code, 'InvalidArg');
  const s = parser.stream(xml);
  assert.deepEqual(await s.next(), SUMMARIES[0]);
  const [a, b] = await Promise.allSettled([s.next(), s.next()]);
  assert.deepEqual([a.status, b.status], ['rejected', 'rejected']);
  for (const r of [a, b]) assert.deepEqual({ message: r.reason.message, code: r.reason.code }, expected);
});

test('empty text and a failed version detection reject every next()', async () => {
  const empty = parser.stream('');
  for (let i = 0; i < 2; i++) await assert.rejects(empty.next(), { message: EMPTY_REASON, code: 'InvalidArg' });
  assert.equal((await empty.progress()).releasesParsed, 0);

  for (const xml of ['<root xmlns="urn:example"/>', 'hello', '   ']) {
    const expected = await parseRejection(xml);
    const s = parser.stream(xml);
    await assert.rejects(s.next(), expected, xml);
    await assert.rejects(s.next(), expected, xml);
  }
});

test('a document without releases ends at once; the result records are not required', async () => {
  const s = parser.stream(message({ releases: [] }));
  assert.equal(await s.next(), null);
  assert.equal((await s.progress()).bytesProcessed, Buffer.byteLength(message({ releases: [] })));
});

test('for await iterates the releases', async () => {
  const seen = [];
  for await (const release of parser.stream(XML)) seen.push(release);
  assert.deepEqual(seen, SUMMARIES);

  const partial = parser.stream(message({ tail: '<!DOCTYPE late>' }));
  const got = [];
  await assert.rejects(async () => { for await (const r of partial) got.push(r.releaseReference); },
    { code: 'GenericFailure' });
  assert.deepEqual(got, ['R1', 'R_V4_3', 'R3']);
});

test('stream checks its arguments synchronously and reads nothing', () => {
  assert.throws(() => parser.stream(42), { code: 'StringExpected' });
  assert.throws(() => parser.stream(XML, { chunkSize: '1' }),
    (e) => e.code === 'NumberExpected' && e.message.endsWith(' on StreamOptions.chunkSize'));
  assert.throws(() => parser.stream(XML, { chunkSize: 'x', maxMemory: 'y' }),
    (e) => e.message.endsWith(' on StreamOptions.chunkSize'));
  assert.throws(() => parser.stream(XML, { maxMemory: null }),
    (e) => e.code === 'NumberExpected' && e.message.endsWith(' on StreamOptions.maxMemory'));
  for (const options of [undefined, null, {}, 5, { chunkSize: -1, maxMemory: 1e12 }]) {
    assert.ok(parser.stream('<not xml', options) instanceof ReleaseStream);
  }
  assert.throws(() => ReleaseStream.prototype.next.call({}),
    { message: 'Failed to unwrap exclusive reference of `ReleaseStream` type from napi value' });
  assert.throws(() => ReleaseStream.prototype.progress.call(parser),
    { message: 'Failed to unwrap exclusive reference of `ReleaseStream` type from napi value' });
});
