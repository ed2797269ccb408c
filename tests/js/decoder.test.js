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
