'use strict';
// Damaged and hostile documents: every prefix of a valid message, random damage, nesting at
// and past the limits, a tag with 100,000 attributes. Each call returns a result or throws an
// Error with a code; it never crashes, hangs or alters what it was given.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { CadenzaParser } = require('../..');
const { ernMessage, minimalMessage } = require('../support/ern.js');

const parser = new CadenzaParser();
const NOTE = ' [Note: This was called via async parse method]';
const CODES = new Set(['InvalidArg', 'GenericFailure']);

// { value } or { error }, after checking the error's shape.
function outcome(call) {
  try {
    return { value: call() };
  } catch (error) {
    assert.ok(error instanceof Error, String(error));
    assert.ok(CODES.has(error.code), `${error.code}: ${error.message}`);
    assert.equal(typeof error.message, 'string');
    return { error };
  }
}

// Deterministic generator (xorshift32), so that a failure can be replayed from its seed.
function rng(seed) {
  let x = seed >>> 0 || 1;
  return (n) => {
    x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
    return x % n;
  };
}

// A valid message with non-ASCII text, so that cuts fall inside multi-byte sequences too.
const unicodeMessage = ernMessage({
  id: 'MSG-ü',
  resources: [{ ref: 'A1', isrc: 'DEA120000001', title: 'Café 音楽 \u{1F3B5}', duration: 'PT3M5S' }],
  releases: [{ ref: 'R1', title: 'Ünïcödé & <Co>', artists: ['Björk'], tracks: ['A1'] }],
  deals: [{ ref: 'D1', releases: ['R1'] }],
});
const fixture = fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'y_ern43_complete.xml'), 'utf8').trimEnd();

test('the messages used below parse', () => {
  assert.equal(parser.parseSync(unicodeMessage).messageId, 'MSG-ü');
  assert.ok(parser.parseSync(fixture).releaseCount >= 1);
});

test('every prefix of a valid message fails with the input context, byte by byte', () => {
  for (const xml of [unicodeMessage, fixture]) {
    const bytes = Buffer.from(xml, 'utf8');
    const rootEnd = bytes.indexOf('>', bytes.indexOf('<ern:NewReleaseMessage')) + 1;
    for (let cut = 0; cut < bytes.length; cut++) {
      // A cut inside a multi-byte character arrives as U+FFFD, as any JS string would.
      const prefix = bytes.subarray(0, cut).toString('utf8');
      const { error } = outcome(() => parser.parseSync(prefix));
      assert.ok(error, `prefix of ${cut} bytes parsed`);
      if (cut > 0) {
        assert.ok(error.message.includes(` [Input context: ${Buffer.byteLength(prefix)} bytes, starts with: '`),
          `cut ${cut}: ${error.message}`);
      }
      const detected = outcome(() => parser.detectVersion(prefix));
      if (cut >= rootEnd) assert.equal(detected.value, 'V4_3', `cut ${cut}`);
      else assert.ok(detected.error, `cut ${cut}: detected ${detected.value}`);
    }
  }
});

test('prefixes through parse reject like parseSync throws, plus the note', async () => {
  const bytes = Buffer.from(unicodeMessage, 'utf8');
  const prefixes = [];
  for (let cut = 1; cut < bytes.length; cut += 3) prefixes.push(bytes.subarray(0, cut).toString('utf8'));
  const settled = await Promise.allSettled(prefixes.map((p) => parser.parse(p)));
  settled.forEach((s, i) => {
    assert.equal(s.status, 'rejected');
    const sync = outcome(() => parser.parseSync(prefixes[i])).error;
    assert.equal(s.reason.message, sync.message + NOTE);
    assert.equal(s.reason.code, sync.code);
  });
});

// One random change: a flipped bit in a byte, a hostile snippet inserted, or a span removed.
const SNIPPETS = ['<', '>', '</', '/>', '&', '&amp;', '&#0;', '&#xD800;', '&bogus;', '"', "'", '=',
  ']]>', '<![CDATA[', '<!--', '<!DOCTYPE x>', '<?', '\u0000', '\ud800', '\ufeff', ':', 'xmlns="x"'];
function damage(xml, next) {
  const bytes = Buffer.from(xml, 'utf8');
  const at = next(bytes.length);
  switch (next(3)) {
    case 0:
      bytes[at] ^= 1 << next(8);
      return bytes.toString('utf8');
    case 1: {
      const cut = bytes.toString('utf8', 0, at);
      return cut + SNIPPETS[next(SNIPPETS.length)] + xml.slice(cut.length);
    }
    default:
      return Buffer.concat([bytes.subarray(0, at), bytes.subarray(at + 1 + next(40))]).toString('utf8');
  }
}

test('random damage to a valid message (seeded): sync and async agree', { timeout: 120_000 }, async () => {
  const started = Date.now() - 1000;
  const settle = (p) => p.then((value) => ({ status: 'fulfilled', value }), (reason) => ({ status: 'rejected', reason }));
  const next = rng(0xC0FFEE);
  const options = { collectStatistics: true };
  const frozen = JSON.stringify(options);
  const batch = [];
  let failures = 0;
  for (let i = 0; i < 3000; i++) {
    let xml = i % 2 ? unicodeMessage : fixture;
    for (let n = 1 + next(3); n > 0; n--) xml = damage(xml, next);
    const sync = outcome(() => parser.parseSync(xml, options));
    if (sync.error) failures++;
    else assert.equal(typeof sync.value.messageId, 'string');
    // Settled at once, so that no rejection goes unhandled while the loop runs.
    if (i % 3 === 0) batch.push([xml, sync, settle(parser.parse(xml, options))]);
  }
  assert.equal(JSON.stringify(options), frozen);
  assert.ok(failures > 1000, `only ${failures} of 3000 damaged messages failed`);
  for (const [xml, sync, promise] of batch) {
    const async = await promise;
    if (sync.error) {
      assert.equal(async.status, 'rejected', xml);
      assert.equal(async.reason.message, sync.error.message + NOTE);
      assert.equal(async.reason.code, sync.error.code);
    } else {
      assert.equal(async.status, 'fulfilled', xml);
      const a = async.value;
      const b = sync.value;
      // A creation time that did not survive the damage reads as the time of parsing.
      if (a.messageDate !== b.messageDate) {
        assert.ok(Date.parse(a.messageDate) >= started && Date.parse(b.messageDate) >= started, xml);
        a.messageDate = b.messageDate;
      }
      assert.ok(a.statistics.parseTimeMs >= 0);
      a.statistics.parseTimeMs = b.statistics.parseTimeMs;  // measured, so it differs
      assert.deepEqual(a, b);
    }
  }
});

// A valid message with `depth` levels of nesting in all, the root element included.
function nested(depth, { name = 'x', padding = '' } = {}) {
  const inner = depth - 1;
  return minimalMessage('MSG-1', padding + `<${name}>`.repeat(inner) + 't' + `</${name}>`.repeat(inner));
}

test('nesting at the limit parses; one more level and far more fail with the depth error', () => {
  const depthError = (depth) => `XML depth limit exceeded: ${depth} > 100. The DDEX message has too deeply ` +
    'nested elements. Consider simplifying the structure.';
  assert.equal(parser.parseSync(nested(100)).messageId, 'MSG-1');
  for (const depth of [101, 1000, 100_000, 1_000_000]) {
    const { error } = outcome(() => parser.parseSync(nested(depth)));
    assert.ok(error.message.startsWith(depthError(101) + ' [Input context: '), `${depth}: ${error.message}`);
    assert.equal(error.code, 'GenericFailure');
  }
  // Prefixed names, and a document over 10 MiB, which takes the stream path.
  assert.equal(parser.parseSync(nested(100, { name: 'p:x' })).messageId, 'MSG-1');
  const padding = ' '.repeat(10_485_760);
  assert.equal(parser.parseSync(nested(100, { padding })).messageId, 'MSG-1');
  assert.ok(outcome(() => parser.parseSync(nested(101, { padding }))).error.message.startsWith(depthError(101)));
  // Unclosed and unbalanced nesting far past the limit.
  for (const xml of ['<a>'.repeat(1_000_000), '</a>'.repeat(100_000), `<r xmlns="http://ddex.net/xml/ern/43">${'<a>'.repeat(200_000)}`]) {
    assert.ok(outcome(() => parser.parseSync(xml)).error);
    outcome(() => parser.detectVersion(xml));
  }
});

test('a tag with 100,000 attributes parses in linear time; a late duplicate is found', { timeout: 60_000 }, () => {
  const attrs = Array.from({ length: 100_000 }, (_, i) => ` a${i}="${i}"`).join('');
  const withAttrs = (extra) => minimalMessage('MSG-1').replace('<MessageHeader>', `<MessageHeader${attrs}${extra}>`);
  assert.equal(parser.parseSync(withAttrs('')).messageId, 'MSG-1');
  const { error } = outcome(() => parser.parseSync(withAttrs(' a0="again"')));
  assert.match(error.message, /duplicated attribute, previous declaration at position/);
  // The same on the root element, where the version detector reads them too.
  const root = minimalMessage('MSG-1').replace('<ern:NewReleaseMessage', `<ern:NewReleaseMessage${attrs}`);
  assert.equal(parser.detectVersion(root), 'V4_3');
  assert.equal(parser.parseSync(root).messageId, 'MSG-1');
});
