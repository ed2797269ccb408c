'use strict';
// The result decoder (bindings/node/src/results/decoder.js), which the addon embeds: a script
// node accepts, and out of reach of user code that replaces the built-ins it took when compiled.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const { CadenzaParser } = require('../..');
const { ernMessage } = require('../support/ern.js');

const decoder = path.join(__dirname, '..', '..', 'bindings', 'node', 'src', 'results', 'decoder.js');

test('the decoder is a script node accepts', () => {
  const run = spawnSync(process.execPath, ['--check', decoder], { encoding: 'utf8' });
  assert.equal(run.status, 0, run.stderr);
});

test('built-ins replaced after the first parse do not reach the decoding', { timeout: 60_000 }, async () => {
  // Enough records for the sliced decoder, keyed resources with a "__proto__" reference, and
  // over 2 Mi code units of a two-byte string, so that parse copies the document in slices and
  // parseSync reads it a slice at a time.
  const refs = Array.from({ length: 6000 }, (_, i) => (i === 7 ? '__proto__' : `A${i}`));
  const resources = refs.map((ref, i) => ({ ref, duration: 'PT1M', title: i % 3 ? `Title ${i}` : `Tïtle ${i} \u{1F3B5}` }));
  const releases = Array.from({ length: 600 }, (_, r) => ({ ref: `R${r}`, tracks: refs.slice(r * 10, r * 10 + 10) }));
  const xml = ernMessage({ resources, releases, padding: `<!--${'x'.repeat(2 << 20)}-->` });
  const parser = new CadenzaParser();
  const expected = JSON.stringify(parser.parseSync(xml));

  const replaced = [
    [Object, 'create'], [Object, 'setPrototypeOf'], [Object, 'defineProperty'],
    [JSON, 'parse'], [globalThis, 'setImmediate'], [Date, 'now'],
  ];
  const originals = replaced.map(([owner, name]) => owner[name]);
  let results;
  try {
    for (const [owner, name] of replaced) {
      owner[name] = () => { throw new Error(`user code's ${name} was called`); };
    }
    results = [parser.parseSync(xml), await parser.parse(xml)];
  } finally {
    replaced.forEach(([owner, name], i) => { owner[name] = originals[i]; });
  }
  for (const result of results) {
    assert.equal(JSON.stringify(result), expected);
    assert.ok(Object.prototype.hasOwnProperty.call(result.resources, '__proto__'));
  }
});

test('short texts past the result\'s table of kept strings come through whole', { timeout: 60_000 }, async () => {
  // More distinct short texts than the tape keeps (a few thousand), each twice, among ones
  // that repeat from the start, in one-byte and two-byte scripts and at every length it keeps.
  const title = (k) => (k % 3 === 0 ? '\u00e9\u4e2d' : '') + k.toString(36).padStart(2 + (k % 9), 'q');
  const resources = [];
  for (let k = 0; k < 6000; k++) {
    const t = title(k);
    resources.push({ ref: `A${k}`, title: t, duration: 'PT1M' }, { ref: `B${k}`, title: t, duration: 'PT2M' });
  }
  const xml = ernMessage({ resources, releases: [{ ref: 'R1', tracks: ['A0'] }], deals: [{ ref: 'D1', releases: ['R1'] }] });
  const parser = new CadenzaParser();
  const sync = parser.parseSync(xml);
  for (let k = 0; k < 6000; k++) {
    assert.equal(sync.resources[`A${k}`].title, title(k), `A${k}`);
    assert.equal(sync.resources[`B${k}`].title, title(k), `B${k}`);
  }
  assert.deepEqual(await parser.parse(xml), sync);
});
