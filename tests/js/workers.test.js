'use strict';
// The module in worker threads: loading, terminating and loading again.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { Worker } = require('node:worker_threads');

const root = path.join(__dirname, '..', '..');

const body = `
  const { parentPort, workerData } = require('node:worker_threads');
  const { CadenzaParser } = require(workerData.root);
  const parser = new CadenzaParser();
  const version = parser.detectVersion('<M xmlns="http://ddex.net/xml/ern/382"/>');
  parentPort.postMessage(version);
  if (workerData.spin) {
    for (;;) {
      try { parser.detectVersion('<M><'); } catch {}
    }
  }
`;

function start(spin) {
  return new Worker(body, { eval: true, workerData: { root, spin } });
}

function firstMessage(worker) {
  return new Promise((resolve, reject) => {
    worker.once('message', resolve);
    worker.once('error', reject);
  });
}

test('workers load the module, are terminated, and new ones load it again', { timeout: 60_000 }, async () => {
  for (let round = 0; round < 3; round++) {
    const workers = [start(true), start(true), start(false)];
    assert.deepEqual(await Promise.all(workers.map(firstMessage)), ['V3_8_2', 'V3_8_2', 'V3_8_2']);
    await Promise.all(workers.map((w) => w.terminate()));
  }
  // The main thread still works after all workers are gone.
  const { CadenzaParser } = require('../..');
  assert.equal(new CadenzaParser().detectVersion('<M xmlns="http://ddex.net/xml/ern/43"/>'), 'V4_3');
});

test('a worker that is the only environment leaves and a later one starts afresh', { timeout: 60_000 }, async () => {
  const child = require('node:child_process');
  // A fresh process whose main thread never loads the module.
  const script = `
    const { Worker } = require('node:worker_threads');
    const run = () => new Promise((resolve, reject) => {
      const w = new Worker(${JSON.stringify(body)}, { eval: true, workerData: { root: ${JSON.stringify(root)}, spin: false } });
      w.once('message', (v) => w.terminate().then(() => resolve(v)));
      w.once('error', reject);
    });
    (async () => { console.log(await run(), await run()); })();
  `;
  const out = child.execFileSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(out.trim(), 'V3_8_2 V3_8_2');
});

test('loading the module twice in one thread', () => {
  const file = ['Release', 'Debug']
    .map((dir) => path.join(root, 'build', dir, 'cadenza.node'))
    .find((f) => fs.existsSync(f));
  const first = require(file);
  delete require.cache[file];
  const second = require(file);
  assert.notEqual(first.CadenzaParser, second.CadenzaParser);
  for (const { CadenzaParser } of [first, second]) {
    assert.equal(new CadenzaParser().detectVersion('<M xmlns="http://ddex.net/xml/ern/42"/>'), 'V4_2');
  }
});
