'use strict';
// The release stream, sanityCheck and getDetailedError under damaged input: every prefix of a
// valid message and random damage. Streams end with null or reject exactly as parse fails.
const test = require('node:test');
const assert = require('node:assert/strict');

const { CadenzaParser } = require('../..');
const { ernMessage } = require('../support/ern.js');

const parser = new CadenzaParser();
const NOTE = ' [Note: This was called via async parse method]';

const xml = ernMessage({
  id: 'MSG-ü',
  resources: [{ ref: 'A1', title: 'Café 音楽', duration: 'PT3M5S' }, { ref: 'A2', title: 'B', duration: 'PT1S' }],
  releases: [{ ref: 'R1', title: 'Ünï & <Co>', tracks: ['A1', 'A2'] }, { ref: 'R2', type: 'Single', tracks: ['A2'] }],
  deals: [{ ref: 'D1', releases: ['R1', 'R2'] }],
});

// Every summary, then null; or the rejection. Bounded, so that a stream that never ends fails.
async function drain(text) {
  const s = parser.stream(text);
  const summaries = [];
  for (let i = 0; i < 1000; i++) {
    let summary;
    try {
      summary = await s.next();
    } catch (error) {
      assert.ok(error instanceof Error && typeof error.code === 'string', String(error));
      await assert.rejects(s.next(), { message: error.message });  // a failed stream stays failed
      return { summaries, error };
    }
    if (summary === null) return { summaries };
    summaries.push(summary);
  }
  assert.fail('the stream did not end');
}

// The same outcome as parse: the same rejection without its note, or the same releases.
async function expectAgreement(text) {
  const streamed = await drain(text);
  const parsed = await parser.parse(text).then((value) => ({ value }), (error) => ({ error }));
  if (streamed.error) {
    assert.ok(parsed.error, `the stream failed where parse did not: ${streamed.error.message}`);
    assert.equal(streamed.error.message + NOTE, parsed.error.message);
    assert.equal(streamed.error.code, parsed.error.code);
  } else if (parsed.value) {
    assert.deepEqual(streamed.summaries.map((s) => s.title), parsed.value.releases.map((r) => r.title));
  }
  // sanityCheck never rejects for the content; getDetailedError returns a report or says it parsed.
  const sane = await parser.sanityCheck(text);
  assert.equal(typeof sane.isValid, 'boolean');
  try {
    assert.equal(typeof parser.getDetailedError(text).errorType, 'string');
  } catch (error) {
    assert.equal(error.message, 'No error found - parsing succeeded');
  }
  return streamed;
}

test('the message streams whole', async () => {
  const { summaries, error } = await drain(xml);
  assert.equal(error, undefined);
  assert.deepEqual(summaries.map((s) => s.releaseReference), ['R1', 'R2']);
});

test('every prefix of a valid message: the stream rejects as parse does', { timeout: 120_000 }, async () => {
  // Empty text: parse rejects without its note, the stream with the same reason.
  const empty = await drain('');
  assert.equal(empty.error.message, 'XML input cannot be empty. Please provide a valid DDEX XML document.');
  const bytes = Buffer.from(xml, 'utf8');
  for (let cut = 1; cut < bytes.length; cut++) {
    const { error } = await expectAgreement(bytes.subarray(0, cut).toString('utf8'));
    assert.ok(error, `the prefix of ${cut} bytes streamed without a fault`);
  }
});

test('random damage (seeded): the stream agrees with parse', { timeout: 120_000 }, async () => {
  let x = 0x5EED5;
  const next = (n) => { x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0; return x % n; };
  const snippets = ['<', '>', '</', '/>', '&', '&#0;', '"', ']]>', '<!DOCTYPE x>', '\u0000', '<Release>', '</Release>'];
  for (let i = 0; i < 1500; i++) {
    const bytes = Buffer.from(xml, 'utf8');
    const at = next(bytes.length);
    let damaged;
    if (i % 2) {
      bytes[at] ^= 1 << next(8);
      damaged = bytes.toString('utf8');
    } else {
      const head = bytes.toString('utf8', 0, at);
      damaged = head + snippets[next(snippets.length)] + xml.slice(head.length);
    }
    await expectAgreement(damaged);
  }
});
