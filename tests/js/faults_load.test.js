'use strict';
// Load and lifetime: 1,000 parses in flight at once (with streams and sanity checks), a worker
// thread terminated while its calls run, and results and streams that stay intact across
// garbage collections.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const child = require('node:child_process');
const { Worker } = require('node:worker_threads');

const { CadenzaParser } = require('../..');
const { minimalMessage, messageOfBytes } = require('../support/ern.js');

const root = path.join(__dirname, '..', '..');
const support = path.join(root, 'tests', 'support', 'ern.js');

test('1,000 concurrent parse calls each settle with their own outcome', { timeout: 120_000 }, async () => {
  const parser = new CadenzaParser();
  const expected = parser.parseSync(minimalMessage('MSG-x'));
  const calls = Array.from({ length: 1000 }, (_, i) =>
    (i % 7 === 0 ? parser.parse(`<broken${i}`) : parser.parse(minimalMessage(`MSG-${i}`, ' '.repeat(i * 131)))));
  // Streams and sanity checks share the pool meanwhile.
  const streams = Array.from({ length: 100 }, (_, i) => parser.stream(minimalMessage(`S-${i}`)));
  const others = streams.flatMap((st) => [st.next(), st.next(), parser.sanityCheck(minimalMessage())]);
  const settled = await Promise.allSettled(calls);
  const extra = await Promise.all(others);
  for (let i = 0; i < extra.length; i += 3) {
    assert.equal(extra[i].releaseReference, 'R1');
    assert.equal(extra[i + 1], null);
    assert.equal(extra[i + 2].version, 'V4_3');
  }
  settled.forEach((s, i) => {
    if (i % 7 === 0) {
      assert.equal(s.status, 'rejected');
      assert.equal(s.reason.code, 'InvalidArg');
      assert.ok(s.reason.message.includes(`starts with: '<broken${i}']`), s.reason.message);
    } else {
      assert.equal(s.status, 'fulfilled', s.reason && s.reason.message);
      assert.deepEqual(s.value, { ...expected, messageId: `MSG-${i}` });
    }
  });
});

// Runs a worker that starts parses (and, with sync, a blocking parse loop), then terminates it
// as soon as it says its work is in flight.
function terminateInFlight({ sync }) {
  const source = `
    const { parentPort } = require('node:worker_threads');
    const { CadenzaParser } = require(${JSON.stringify(root)});
    const { messageOfBytes, minimalMessage } = require(${JSON.stringify(support)});
    const parser = new CadenzaParser();
    const big = messageOfBytes(4_000_000);
    const pending = [];
    for (let i = 0; i < 64; i++) pending.push(parser.parse(i % 2 ? big : minimalMessage('W' + i)));
    for (let i = 0; i < 16; i++) {
      const s = parser.stream(i % 2 ? big : minimalMessage('S' + i));
      pending.push(s.next(), s.next(), s.progress(), parser.sanityCheck(big));
    }
    parentPort.postMessage('in flight');
    if (${sync}) for (;;) parser.parseSync(big);
  `;
  return new Promise((resolve, reject) => {
    const worker = new Worker(source, { eval: true });
    worker.once('message', () => worker.terminate());
    worker.once('error', reject);
    worker.once('exit', resolve);
  });
}

test('a worker thread terminated while its parses are in flight', { timeout: 120_000 }, async () => {
  for (let round = 0; round < 6; round++) await terminateInFlight({ sync: round % 2 === 1 });
  // Several at once, then the main thread and a fresh worker still parse.
  await Promise.all(Array.from({ length: 4 }, (_, i) => terminateInFlight({ sync: i % 2 === 1 })));
  const parser = new CadenzaParser();
  assert.equal((await parser.parse(minimalMessage('AFTER'))).messageId, 'AFTER');
  assert.equal(parser.parseSync(messageOfBytes(1_000_000)).messageId, 'MSG-1');
});

test('parse results compared before and after garbage collection (--expose-gc)', { timeout: 120_000 }, () => {
  const script = `
    const assert = require('node:assert/strict');
    const { CadenzaParser } = require(${JSON.stringify(root)});
    const { ernMessage } = require(${JSON.stringify(support)});
    const xml = ernMessage({
      id: 'MSG-gc',
      resources: Array.from({ length: 50 }, (_, i) => ({ ref: 'A' + i, title: 'Tïtle ' + i, duration: 'PT' + i + 'S' })),
      releases: [{ ref: 'R1', artists: ['Ärtist'], tracks: Array.from({ length: 50 }, (_, i) => 'A' + i) }],
      deals: [{ ref: 'D1', releases: ['R1'] }],
    });
    (async () => {
      let parser = new CadenzaParser();
      // A stream keeps its own copy: the text it was given may be collected meanwhile.
      let text = xml.split('').join('');
      const stream = parser.stream(text);
      const first = await stream.next();
      text = null;
      const sync = parser.parseSync(xml, {});
      const async = await parser.parse(xml, { collectStatistics: true });
      const snapshot = JSON.stringify([sync, async]);
      parser = null;
      // Churn: garbage between collections, so that the heap moves and old space is swept.
      for (let round = 0; round < 10; round++) {
        let junk = Array.from({ length: 20_000 }, (_, i) => ({ i, s: 'x' + i }));
        junk = null;
        globalThis.gc();
        await new Promise((r) => setImmediate(r));
      }
      assert.equal(JSON.stringify([sync, async]), snapshot);
      assert.equal(first.title, sync.releases[0].title);
      assert.equal(await stream.next(), null);
      const again = new CadenzaParser();
      assert.deepEqual(again.parseSync(xml, {}), sync);
      const later = await again.parse(xml, { collectStatistics: true });
      later.statistics.parseTimeMs = async.statistics.parseTimeMs;  // measured, so it differs
      assert.deepEqual(later, async);
      console.log('intact', sync.resourceCount);
    })().catch((e) => { console.error(e); process.exit(1); });
  `;
  const out = child.execFileSync(process.execPath, ['--expose-gc', '-e', script], { encoding: 'utf8' });
  assert.equal(out.trim(), 'intact 50');
});
