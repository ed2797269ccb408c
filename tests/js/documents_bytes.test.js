'use strict';
// Documents as bytes: every method takes a Uint8Array (a Buffer included) of UTF-8 as it takes a
// string, with the same outcome byte for byte; a byte-order mark is skipped everywhere; bytes
// that are not UTF-8 fail naming the byte offset; any other value still fails as a non-string.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { CadenzaParser } = require('../..');
const { outcome } = require('../support/outcome');
const { ernMessage, minimalMessage } = require('../support/ern.js');

const parser = new CadenzaParser();
const fixtures = path.join(__dirname, '..', 'fixtures');
const corpus = path.join(__dirname, '..', '..', '..', 'shared', 'corpus', 'ern');
const noCorpus = fs.existsSync(corpus) ? false : `no ERN corpus at ${corpus}`;

async function streamed(doc) {
  const stream = parser.stream(doc);
  const out = [];
  for (;;) {
    const next = await outcome(() => stream.next());
    out.push(next);
    if (next.value === null || next.code) break;
  }
  out.push(await stream.progress().then(({ bytesProcessed, releasesParsed }) => ({ bytesProcessed, releasesParsed })));
  return out;
}

// Every method's outcome for one document.
async function outcomes(doc) {
  return {
    detectVersion: await outcome(() => parser.detectVersion(doc)),
    sanityCheck: await outcome(() => parser.sanityCheck(doc)),
    getDetailedError: await outcome(() => parser.getDetailedError(doc)),
    parseSync: await outcome(() => parser.parseSync(doc, { collectStatistics: true })),
    parse: await outcome(() => parser.parse(doc)),
    stream: await streamed(doc),
  };
}

// parseTimeMs is measured, so it differs from call to call.
function steady(all) {
  const s = all.parseSync.value && all.parseSync.value.statistics;
  if (s) s.parseTimeMs = 0;
  return all;
}

async function assertSameAsString(text, label) {
  const bytes = Buffer.from(text, 'utf8');
  const expected = steady(await outcomes(text));
  assert.deepEqual(steady(await outcomes(bytes)), expected, `${label} (Buffer)`);
  // A plain Uint8Array over part of a larger buffer.
  const padded = new Uint8Array(bytes.length + 7);
  padded.set(bytes, 3);
  assert.deepEqual(steady(await outcomes(padded.subarray(3, 3 + bytes.length))), expected, `${label} (Uint8Array)`);
  return expected;
}

test('the fixtures as bytes: every method as with the string', async () => {
  const names = fs.readdirSync(fixtures).filter((n) => n.endsWith('.xml')).sort();
  assert.ok(names.length > 10);
  for (const name of names) {
    await assertSameAsString(fs.readFileSync(path.join(fixtures, name), 'utf8'), name);
  }
});

test('edge documents as bytes: empty, white space, not XML, non-ASCII, broken', async () => {
  const cases = ['', '   ', 'hello', '<', '\ufeff', '\ufeff<a/>', '<a>\u00e9\u65e5\u{1F3B5}</a>',
    minimalMessage('MSG-\u00fc\u65e5\u{1F3B5}'), minimalMessage().slice(0, 300),
    minimalMessage().replace('<MessageHeader>', '<MessageHeader a="1" a="2">')];
  for (const text of cases) await assertSameAsString(text, JSON.stringify(text.slice(0, 40)));
});

test('the corpus as bytes: every method as with the string', { skip: noCorpus, timeout: 300_000 }, async () => {
  let count = 0;
  for (const version of fs.readdirSync(corpus).sort()) {
    const dir = path.join(corpus, version);
    if (!fs.statSync(dir).isDirectory()) continue;
    for (const name of fs.readdirSync(dir).sort()) {
      if (!name.endsWith('.xml')) continue;
      const bytes = fs.readFileSync(path.join(dir, name));
      if (bytes[0] === 0xfe || bytes[0] === 0xff) continue;  // UTF-16: below
      await assertSameAsString(bytes.toString('utf8'), `${version}/${name}`);
      count++;
    }
  }
  assert.ok(count > 40, `${count} files`);
});

test('a byte-order mark is skipped by detectVersion and sanityCheck as by parse', { skip: noCorpus }, async () => {
  for (const name of ['classical-album-bom-ernm-prefix.xml', 'invalid-business-missing-deal-bom.xml']) {
    const bytes = fs.readFileSync(path.join(corpus, '3.8.2', name));
    const text = bytes.toString('utf8');
    assert.equal(text[0], '\ufeff', name);
    for (const doc of [text, bytes]) {
      assert.equal(parser.detectVersion(doc), 'V3_8_2', name);
      assert.deepEqual(await parser.sanityCheck(doc), { isValid: true, version: 'V3_8_2', errors: [], warnings: [] });
    }
  }
});

test('a byte-order mark then white space and a message', async () => {
  const xml = '\ufeff \n' + minimalMessage();
  assert.equal(parser.detectVersion(xml), 'V4_3');
  assert.equal((await parser.sanityCheck(Buffer.from(xml))).version, 'V4_3');
  assert.equal(parser.parseSync(Buffer.from(xml)).messageId, 'MSG-1');
});

test('bytes that are not UTF-8 fail naming the byte offset', async () => {
  const good = Buffer.from(minimalMessage('MSG-\u00e9'));
  const at = good.indexOf('MSG-') + 4;  // the first byte of the é
  for (const [bad, fault] of [
    [Buffer.from([0xff]), 'invalid utf-8 sequence of 1 bytes from index'],
    [Buffer.from([0xc3, 0x28]), 'invalid utf-8 sequence of 1 bytes from index'],
    [Buffer.from([0xe6, 0x97]), 'invalid utf-8 sequence of 2 bytes from index'],
    [Buffer.from([0xed, 0xa0, 0x80]), 'invalid utf-8 sequence of 1 bytes from index'],  // a surrogate
  ]) {
    const doc = Buffer.concat([good.subarray(0, at), bad, good.subarray(at + 2)]);
    const reason = `Invalid UTF-8 encoding: not UTF-8 at byte offset ${at} (${fault} ${at}). ` +
      'Please ensure the XML file uses valid UTF-8 encoding.';
    const sync = await outcome(() => parser.parseSync(doc));
    assert.equal(sync.code, 'InvalidArg');
    assert.ok(sync.message.startsWith(`${reason} [Input context: ${doc.length} bytes, starts with: '<?xml`), sync.message);
    assert.deepEqual(await outcome(() => parser.parse(doc)),
      { code: 'InvalidArg', message: sync.message + ' [Note: This was called via async parse method]' });
    const next = await outcome(() => parser.stream(doc).next());
    assert.ok(next.message.startsWith(reason), next.message);
    const report = parser.getDetailedError(doc);
    assert.equal(report.errorType, 'GENERAL_ERROR');
    assert.equal(report.message, `UTF-8 error: not UTF-8 at byte offset ${at} (${fault} ${at})`);
    // Detection reads the start of the document, the bad bytes included here.
    assert.throws(() => parser.detectVersion(doc), { code: 'InvalidArg', message: new RegExp(`^Invalid UTF-8 encoding: not UTF-8 at byte offset ${at} `) });
    const sanity = await parser.sanityCheck(doc);
    assert.equal(sanity.isValid, false);
    assert.match(sanity.errors[0], new RegExp(`^Invalid UTF-8 encoding: not UTF-8 at byte offset ${at} `));
  }
});

test('UTF-16 bytes with a byte-order mark are decoded', async () => {
  const text = minimalMessage('MSG-\u65e5\u{1F3B5}');
  const le = Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, 'utf16le')]);
  const be = Buffer.from(le);
  be.swap16();
  const expected = parser.parseSync(text);
  for (const doc of [le, be]) {
    assert.deepEqual(parser.parseSync(doc), expected);
    assert.deepEqual(await parser.parse(doc), expected);
    assert.equal(parser.detectVersion(doc), 'V4_3');
    assert.equal((await parser.sanityCheck(doc)).version, 'V4_3');
    assert.equal((await parser.stream(doc).next()).releaseReference, 'R1');
  }
  assert.throws(() => parser.parseSync(le.subarray(0, le.length - 1)), { code: 'InvalidArg', message: /an odd byte count/ });
});

test('parse and stream own their copy: the caller may change the buffer at once', async () => {
  const text = minimalMessage('MSG-original');
  const bytes = Buffer.from(text);
  const pending = parser.parse(bytes);
  const stream = parser.stream(bytes);
  bytes.fill(0x20);
  assert.equal((await pending).messageId, 'MSG-original');
  assert.equal((await stream.next()).releaseReference, 'R1');
  // A transferred (detached) buffer: the copy was made before.
  const moved = new Uint8Array(Buffer.from(text));
  const later = parser.parse(moved);
  structuredClone(moved.buffer, { transfer: [moved.buffer] });
  assert.equal(moved.length, 0);
  assert.equal((await later).messageId, 'MSG-original');
  // Nothing of the caller's buffer is altered by the calls.
  const kept = Buffer.from(text);
  parser.parseSync(kept);
  await parser.parse(kept);
  assert.equal(kept.toString(), text);
});

test('a detached buffer is an empty document', async () => {
  const bytes = new Uint8Array(Buffer.from(minimalMessage()));
  structuredClone(bytes.buffer, { transfer: [bytes.buffer] });
  assert.throws(() => parser.parseSync(bytes), { code: 'InvalidArg', message: /^XML input cannot be empty/ });
  assert.deepEqual((await parser.sanityCheck(bytes)).errors, ['XML input cannot be empty for sanity check']);
});

test('other values still fail as non-strings, with the same text', async () => {
  const methods = [
    (v) => parser.parseSync(v), (v) => parser.parse(v), (v) => parser.stream(v),
    (v) => parser.detectVersion(v), (v) => parser.sanityCheck(v), (v) => parser.getDetailedError(v),
  ];
  for (const value of [new Uint16Array(2), new Int8Array(2), new Uint8ClampedArray(2), new ArrayBuffer(2),
    new DataView(new ArrayBuffer(2)), [60, 97, 47, 62], { length: 0 }]) {
    for (const call of methods) {
      assert.throws(() => call(value), { code: 'StringExpected', message: Array.isArray(value) ? 'Cannot convert an array into a string' : 'Cannot convert an object into a string' });
    }
  }
});

test('a large document as bytes, async and in a stream', { timeout: 120_000 }, async () => {
  const text = ernMessage({
    id: 'MSG-big',
    resources: Array.from({ length: 2000 }, (_, i) => ({ ref: `A${i}`, title: `T\u00eftle \u65e5 ${i}`, duration: 'PT3M' })),
    releases: Array.from({ length: 200 }, (_, i) => ({ ref: `R${i}`, tracks: [`A${i}`] })),
    deals: [{ ref: 'D1', releases: ['R1'] }],
    padding: `<!--${'p\u00e9'.repeat(3_000_000)}-->`,
  });
  const bytes = Buffer.from(text);
  assert.ok(bytes.length > 9_000_000);
  const expected = parser.parseSync(text);
  assert.deepEqual(parser.parseSync(bytes), expected);
  assert.deepEqual(await parser.parse(bytes), expected);
  const s = parser.stream(bytes);
  let releases = 0;
  for await (const r of s) releases += r.releaseReference.startsWith('R') ? 1 : 0;
  assert.equal(releases, 200);
});
