'use strict';
// Under hostile load: every call settles or throws a coded Error, with a bounded message; an
// allocation failure is an Error, not an abort; the memory budget makes parse, stream and
// sanityCheck wait their turn instead of allocating past it.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const child = require('node:child_process');

const { CadenzaParser } = require('../..');
const { outcome } = require('../support/outcome');
const { ernMessage, minimalMessage, messageOfBytes } = require('../support/ern.js');

const root = path.join(__dirname, '..', '..');
const support = path.join(root, 'tests', 'support', 'ern.js');
const parser = new CadenzaParser();
const OUT_OF_MEMORY = 'Out of memory: the call could not allocate the memory it needs';


// 98 elements left open under the root, each named by a letter and `marks` combining marks:
// in debug form every mark takes seven characters, so the list of names alone made a message of
// 3.5 times the document (at 176 MB, longer than JavaScript's longest string: the promise of
// stream().next() never settled).
function unclosed(marks) {
  const name = 'a' + '\u0301'.repeat(marks);
  return '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43">' + `<${name}>`.repeat(98);
}

test('a document of long unclosed names: every method settles with a short message', { timeout: 120_000 }, async () => {
  const shown = `"a${'\\u{301}'.repeat(63)}"... (`;
  const check = (message, bytes) => {
    assert.ok(message.length < 5_000, `${message.length} characters`);
    assert.match(message, new RegExp(`^Unclosed XML tags at position ${bytes}: \\["NewReleaseMessage", `));
    assert.ok(message.includes(shown), message.slice(0, 300));
    assert.match(message, /, and 91 more\]/);
  };
  const parseable = unclosed(499_000);  // 99 MB: under parse's limit
  const huge = unclosed(889_000);       // 176 MB
  for (const doc of [parseable, huge]) {
    const bytes = Buffer.byteLength(doc);
    const next = await outcome(() => parser.stream(doc).next());
    assert.equal(next.code, 'InvalidArg');
    check(next.message, bytes);
    const report = parser.getDetailedError(doc);
    assert.equal(report.errorType, 'GENERAL_ERROR');
    assert.ok(report.message.length < 5_000);
    assert.equal(parser.detectVersion(doc), 'V4_3');
    assert.equal((await parser.sanityCheck(doc)).version, 'V4_3');
  }
  const bytes = Buffer.byteLength(parseable);
  const sync = await outcome(() => parser.parseSync(parseable));
  check(sync.message, bytes);
  const rejected = await outcome(() => parser.parse(parseable));
  assert.equal(rejected.message, sync.message + ' [Note: This was called via async parse method]');
});

// Runs source in a child process whose address space is limited to `kilobytes`; its last line
// of output is JSON.
function limited(kilobytes, source) {
  const script = `ulimit -v ${kilobytes} && exec "${process.execPath}" -e "$0"`;
  const result = child.spawnSync('bash', ['-c', script, source], { encoding: 'utf8', timeout: 240_000 });
  assert.equal(result.signal, null, result.stderr);
  assert.equal(result.status, 0, `exit ${result.status}: ${result.stderr}`);
  return JSON.parse(result.stdout.trim().split('\n').pop());
}

const burst = (budget) => `
  const { CadenzaParser } = require(${JSON.stringify(root)});
  const { messageOfBytes } = require(${JSON.stringify(support)});
  ${budget ? `CadenzaParser.memoryBudget = ${budget};` : ''}
  const parser = new CadenzaParser();
  const doc = messageOfBytes(60_000_000);
  const bytes = Buffer.from(doc);
  const settle = (f) => { try { return Promise.resolve(f()).then(() => 'ok', (e) => e.code + ': ' + e.message); } catch (e) { return Promise.resolve(e.code + ': ' + e.message); } };
  (async () => {
    const calls = [];
    for (let i = 0; i < 10; i++) calls.push(settle(() => parser.parse(i % 2 ? doc : bytes)));
    for (let i = 0; i < 3; i++) calls.push(settle(() => parser.stream(doc).next()));
    for (let i = 0; i < 10; i++) calls.push(settle(() => parser.sanityCheck(doc)));
    calls.push(settle(() => parser.parseSync(doc)), settle(() => parser.parseSync(bytes)));
    console.log(JSON.stringify(await Promise.all(calls)));
  })();
`;

// AddressSanitizer reserves terabytes of shadow memory at start, which no address-space limit
// allows: the ASan build of the addon (scripts/sanitize.sh js) cannot run this one.
const UNDER_ASAN = Boolean(process.env.CADENZA_ASAN_ADDON);

test('under an address-space limit a burst of large calls fails or waits, never aborts',
  { timeout: 300_000, skip: UNDER_ASAN && 'AddressSanitizer cannot run under an address-space limit' }, () => {
  // With the default budget (a quarter of the limit) the calls wait their turn.
  const queued = limited(1_600_000, burst(0));
  assert.equal(queued.length, 25);
  for (const o of queued) assert.ok(o === 'ok' || o === `GenericFailure: ${OUT_OF_MEMORY}`, o);
  // How many fit beside each other depends on how the workers interleave: under load, some more
  // may run out of memory, but waiting lets most through.
  assert.ok(queued.filter((o) => o === 'ok').length >= 13, JSON.stringify(queued));
  // With no budget they allocate at once: some run out of memory, each with its Error.
  const unbounded = limited(1_600_000, burst('Infinity'));
  assert.equal(unbounded.length, 25);
  for (const o of unbounded) assert.ok(o === 'ok' || o === `GenericFailure: ${OUT_OF_MEMORY}`, o);
  assert.ok(unbounded.includes(`GenericFailure: ${OUT_OF_MEMORY}`), JSON.stringify(unbounded));
});

test('memoryBudget: a positive number of bytes or Infinity', () => {
  const before = CadenzaParser.memoryBudget;
  assert.ok(before >= 1 && Number.isFinite(before));
  try {
    CadenzaParser.memoryBudget = 12_345.9;
    assert.equal(CadenzaParser.memoryBudget, 12_345);
    CadenzaParser.memoryBudget = Infinity;
    assert.equal(CadenzaParser.memoryBudget, Infinity);
    for (const [value, code] of [['1', 'NumberExpected'], [null, 'NumberExpected'], [0, 'InvalidArg'], [-5, 'InvalidArg'], [NaN, 'InvalidArg']]) {
      assert.throws(() => { CadenzaParser.memoryBudget = value; }, { code }, String(value));
    }
    assert.equal(CadenzaParser.memoryBudget, Infinity);
  } finally {
    CadenzaParser.memoryBudget = before;
  }
});

test('a small budget: parse, stream and sanityCheck wait their turn', { timeout: 120_000 }, async () => {
  const before = CadenzaParser.memoryBudget;
  CadenzaParser.memoryBudget = 1;  // one document at a time
  try {
    const docs = Array.from({ length: 12 }, (_, i) => ernMessage({
      id: `MSG-${i}`,
      resources: Array.from({ length: 300 }, (_, k) => ({ ref: `A${k}`, title: `T\u00eftle ${k}`, duration: 'PT1M' })),
      releases: [{ ref: 'R1', tracks: ['A1'] }],
      deals: [{ ref: 'D1', releases: ['R1'] }],
    }));
    // Turns are granted in call order (tests/core/memory_budget_test.cpp); a grant goes back once
    // the document is parsed, before the result is settled, so the promises may settle out of turn.
    const calls = docs.map((doc, i) => parser.parse(i % 3 ? doc : Buffer.from(doc)).then((r) => r.messageId));
    // A stream holds its grant until it ends: the calls after it wait for that.
    const stream = parser.stream(minimalMessage('STREAM'));
    const sanity = parser.sanityCheck(docs[0]);
    const later = parser.parse(messageOfBytes(3_000_000));  // larger than the budget: runs alone
    assert.deepEqual(await Promise.all(calls), docs.map((_, i) => `MSG-${i}`));
    assert.equal((await stream.next()).releaseReference, 'R1');
    assert.equal(await stream.next(), null);
    assert.equal((await sanity).version, 'V4_3');
    assert.equal((await later).messageId, 'MSG-1');
  } finally {
    CadenzaParser.memoryBudget = before;
  }
});

test('an unread stream keeps its grant until collected; raising the budget lets waiting calls in', { timeout: 60_000 }, async () => {
  const before = CadenzaParser.memoryBudget;
  CadenzaParser.memoryBudget = 1;
  try {
    const unread = parser.stream(minimalMessage('UNREAD'));
    let settled = false;
    const waiting = parser.parse(minimalMessage('WAITING')).then((r) => { settled = true; return r.messageId; });
    await new Promise((resolve) => setTimeout(resolve, 50));
    assert.equal(settled, false);
    CadenzaParser.memoryBudget = 1 << 30;
    assert.equal(await waiting, 'WAITING');
    assert.equal((await unread.next()).releaseReference, 'R1');
  } finally {
    CadenzaParser.memoryBudget = before;
  }
});
