'use strict';
// parse on the worker pool: concurrent calls, an instance no longer referenced, worker threads.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const child = require('node:child_process');
const { Worker } = require('node:worker_threads');

const { CadenzaParser } = require('../..');
const { ernMessage, minimalMessage, messageOfBytes } = require('../support/ern.js');

const root = path.join(__dirname, '..', '..');
const support = path.join(root, 'tests', 'support', 'ern.js');

test('many concurrent calls on one instance each settle with their own outcome', async () => {
  const parser = new CadenzaParser();
  const calls = [];
  for (let i = 0; i < 200; i++) {
    if (i % 10 === 3) calls.push([i, parser.parse(`<bad${i}>`)]);
    else calls.push([i, parser.parse(minimalMessage(`MSG-${i}`, ' '.repeat(i * 997)))]);
  }
  // Meanwhile the JavaScript thread keeps using the instance.
  assert.equal(parser.parseSync(minimalMessage('SYNC')).messageId, 'SYNC');
  const outcomes = await Promise.allSettled(calls.map(([, p]) => p));
  outcomes.forEach((outcome, i) => {
    if (i % 10 === 3) {
      assert.equal(outcome.status, 'rejected');
      assert.ok(outcome.reason.message.includes(`starts with: '<bad${i}>']`), outcome.reason.message);
    } else {
      assert.equal(outcome.status, 'fulfilled');
      assert.equal(outcome.value.messageId, `MSG-${i}`);
    }
  });
});

test('a large result, built in slices between turns of the event loop, equals parseSync\'s', { timeout: 60_000 }, async () => {
  // Enough records for the sliced decoder; odd references ("__proto__", integer-like, long
  // and non-ASCII texts) for the keyed resources object and the long texts of the side.
  const refs = Array.from({ length: 6000 }, (_, i) => (i === 7 ? '__proto__' : i % 5 === 0 ? String(i) : `A${i}`));
  const resources = refs.map((ref, i) => ({
    ref, isrc: `QZ${i}`, duration: `PT${i % 300}S`, title: i % 3 ? `Title ${i}` : `Ünïcödé title number ${i} 🎵`,
  }));
  const releases = Array.from({ length: 600 }, (_, r) => ({
    ref: `R${r}`, title: `A release title longer than thirteen ${r}`, artists: [`Artist ${r}`],
    tracks: refs.slice(r * 10, r * 10 + 10),
  }));
  const deals = releases.map((r, i) => ({ ref: `D${i}`, releases: [r.ref] }));
  const xml = ernMessage({ resources, releases, deals });
  const parser = new CadenzaParser();
  for (const options of [undefined, { collectStatistics: true }]) {
    const sync = parser.parseSync(xml, options);
    const async = await parser.parse(xml, options);
    if (options) sync.statistics.parseTimeMs = async.statistics.parseTimeMs;
    assert.deepEqual(async, sync);
    assert.deepEqual(Object.keys(async.resources), Object.keys(sync.resources));
    assert.equal(JSON.stringify(async), JSON.stringify(sync));
    assert.ok(Object.prototype.hasOwnProperty.call(async.resources, '__proto__'));
  }
});

test('a long document, copied in slices between turns of the event loop, parses as parseSync parses it', { timeout: 60_000 }, async () => {
  const parser = new CadenzaParser();
  // Over 2 Mi code units, so that parse copies it in slices; a surrogate pair straddles the
  // first slice boundary and a lone surrogate sits right after it.
  const head = minimalMessage('MSG-LONG').replace('<MessageId>', '<MessageId>\u{1F3B5}');
  const filler = 'x'.repeat((2 << 20) - 1 - head.indexOf('</ern:') - '<!--'.length);
  const xml = head.replace('</ern:', `<!--${filler}\u{1F3B5}\ud800${'y'.repeat(3 << 20)}--></ern:`);
  assert.equal(xml.codePointAt((2 << 20) - 1), 0x1F3B5);
  assert.equal(xml.charCodeAt((2 << 20) + 1), 0xD800);
  const sync = parser.parseSync(xml);
  assert.deepEqual(await parser.parse(xml), sync);
  assert.equal(sync.messageId, '\u{1F3B5}MSG-LONG');
  // Failures keep their reason, input context and note.
  const bad = xml.replace('<MessageHeader>', '<MessageHeader><x>');
  const expected = (() => { try { parser.parseSync(bad); } catch (e) { return e.message; } })();
  await assert.rejects(parser.parse(bad), { message: expected + ' [Note: This was called via async parse method]' });
  // Option faults are still thrown at once.
  assert.throws(() => parser.parse(xml, { collectStatistics: 'yes' }), { code: 'BooleanExpected' });
});

test('documents that grow and shrink between calls, in turn and at once, give their own results', { timeout: 60_000 }, async () => {
  // Sizes from below the smallest reused block to some megabytes, each near another (a block
  // serves documents down to half its size); non-ASCII titles take the second conversion path.
  const counts = [1, 400, 330, 3000, 2600, 12000, 9500, 7000, 40];
  const docs = counts.map((n, d) => ernMessage({
    id: `MSG-${d}`,
    resources: Array.from({ length: n }, (_, i) => ({ ref: `A${i}`, title: d % 2 ? `Tïtle ${d}.${i} 漢字` : `Title ${d}.${i}`, duration: 'PT1S' })),
    releases: [{ ref: `R${d}`, tracks: ['A0'] }],
  }));
  const parser = new CadenzaParser();
  const expected = docs.map((xml) => JSON.stringify(parser.parseSync(xml)));
  const order = [...docs.keys(), ...[...docs.keys()].reverse()];
  for (const i of order) assert.equal(JSON.stringify(await parser.parse(docs[i])), expected[i], `doc ${i}`);
  for (let round = 0; round < 3; round++) {
    const results = await Promise.all(order.map((i) => parser.parse(docs[i])));
    results.forEach((result, k) => assert.equal(JSON.stringify(result), expected[order[k]], `doc ${order[k]}`));
    for (const i of order) assert.equal(JSON.stringify(parser.parseSync(docs[i])), expected[i], `doc ${i}`);
  }
});

test('calls started back to back on one instance both settle', async () => {
  const parser = new CadenzaParser();
  const [a, b] = await Promise.all([parser.parse(minimalMessage('A')), parser.parse(minimalMessage('B'), {})]);
  assert.equal(a.messageId, 'A');
  assert.equal(b.messageId, 'B');
  assert.ok('fidelityInfo' in b && !('fidelityInfo' in a));
});

test('a promise settles although its instance is no longer referenced', { timeout: 60_000 }, () => {
  const script = `
    const { CadenzaParser } = require(${JSON.stringify(root)});
    const { messageOfBytes } = require(${JSON.stringify(support)});
    const xml = messageOfBytes(8_000_000);
    let settled = false;
    let collectedBeforeSettle = false;
    let collected = false;
    const registry = new FinalizationRegistry(() => { collected = true; collectedBeforeSettle = !settled; });
    const start = () => {
      const parser = new CadenzaParser();
      registry.register(parser, 'parser');
      return parser.parse(xml);
    };
    const promise = start();
    for (let i = 0; i < 5; i++) globalThis.gc();
    promise.then(async (result) => {
      settled = true;
      for (let i = 0; i < 100 && !collected; i++) {
        globalThis.gc();
        await new Promise((resolve) => setTimeout(resolve, 5));
      }
      console.log(JSON.stringify({ id: result.messageId, collected, collectedBeforeSettle }));
    });
  `;
  const out = child.execFileSync(process.execPath, ['--expose-gc', '-e', script], { encoding: 'utf8' });
  assert.deepEqual(JSON.parse(out), { id: 'MSG-1', collected: true, collectedBeforeSettle: false });
});

test('two worker threads parse; one is terminated mid-parse, the other goes on', { timeout: 120_000 }, async () => {
  const body = `
    const { parentPort, workerData } = require('node:worker_threads');
    const { CadenzaParser } = require(workerData.root);
    const { minimalMessage } = require(workerData.support);
    const parser = new CadenzaParser();
    let n = 0;
    const loop = async () => {
      for (;;) {
        // Several calls in flight at once, so that a termination finds some on the pool.
        const batch = [];
        for (let i = 0; i < 8; i++) batch.push(parser.parse(minimalMessage('W' + n++, ' '.repeat(200_000))));
        const results = await Promise.all(batch);
        parentPort.postMessage(results.map((r) => r.messageId));
      }
    };
    parentPort.once('message', loop);
    parentPort.postMessage('ready');
  `;
  const start = () => new Worker(body, { eval: true, workerData: { root, support } });
  const workers = [start(), start()];
  const next = (w) => new Promise((resolve, reject) => { w.once('message', resolve); w.once('error', reject); });
  assert.deepEqual(await Promise.all(workers.map(next)), ['ready', 'ready']);
  const [doomed, survivor] = workers;
  const batches = [];
  survivor.on('message', (ids) => batches.push(ids));
  const firstDoomed = next(doomed);
  doomed.postMessage('go');
  survivor.postMessage('go');
  await firstDoomed;
  await doomed.terminate(); // calls are still in flight on the pool
  const seen = batches.length;
  while (batches.length < seen + 20) await new Promise((resolve) => setTimeout(resolve, 10));
  await survivor.terminate();
  // Each batch holds its own results, in order.
  batches.flat().forEach((id, i) => assert.equal(id, `W${i}`));
  // The main thread's instance still parses afterwards.
  assert.equal((await new CadenzaParser().parse(minimalMessage('MAIN'))).messageId, 'MAIN');
});

test('a parse in flight when the process leaves does not hold it up or crash', () => {
  const script = `
    const { CadenzaParser } = require(${JSON.stringify(root)});
    const { messageOfBytes } = require(${JSON.stringify(support)});
    new CadenzaParser().parse(messageOfBytes(20_000_000));
    process.exit(0);
  `;
  const result = child.spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(result.status, 0, result.stderr);
});
