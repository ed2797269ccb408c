'use strict';
// Results never depend on built-ins that the caller's code may replace: each case runs in a
// child process that replaces them before the module loads (as polyfills do) and again after,
// then compares every method's outcome with those of a process that replaced nothing. The
// module's internal hooks are not reachable from what it exports.
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const child = require('node:child_process');

const root = path.join(__dirname, '..', '..');
const support = path.join(root, 'tests', 'support', 'ern.js');

// Documents held both ways by V8: a two-byte one (U+3042 in its titles) and a one-byte one, each
// long enough for the copy paths that ask how a string is held, and a small one.
const program = (patch) => `
  ${patch}
  const { CadenzaParser } = require(${JSON.stringify(root)});
  ${patch}
  const { ernMessage } = require(${JSON.stringify(support)});
  const parser = new CadenzaParser();
  const doc = (title, n) => ernMessage({
    id: 'MSG-' + title,
    resources: Array.from({ length: n }, (_, i) => ({ ref: 'A' + i, title: title + ' ' + i, duration: 'PT3M' })),
    releases: [{ ref: 'R1', title, tracks: ['A0', 'A1'] }],
    deals: [{ ref: 'D1', releases: ['R1'] }],
  });
  const docs = [doc('\\u3042\\u3044 two-byte', 3000), doc('caf\\u00e9 one-byte', 3000), doc('small', 2)];
  const settle = (f) => { try { return Promise.resolve(f()).then((v) => ({ v }), (e) => ({ e: e.code + ' ' + e.message })); } catch (e) { return Promise.resolve({ e: 'threw ' + e.message }); } };
  (async () => {
    const out = [];
    for (const xml of docs) {
      const stream = parser.stream(xml);
      const releases = [];
      for await (const r of stream) releases.push(r);
      out.push(await settle(() => parser.parseSync(xml)), await settle(() => parser.parse(xml)), releases,
        await settle(() => parser.parseSync(Buffer.from(xml))), await settle(() => parser.detectVersion(xml)),
        await settle(() => parser.sanityCheck(xml)), await settle(() => parser.getDetailedError(xml.slice(0, 500))));
    }
    process.stdout.write(JSON.stringify(out));
  })();
`;

function run(patch) {
  const result = child.spawnSync(process.execPath, ['-e', program(patch)], { encoding: 'utf8', timeout: 120_000, maxBuffer: 1 << 28 });
  assert.equal(result.status, 0, result.stderr);
  return result.stdout;
}

// Each replacement still does the built-in's work for other callers (or breaks it outright),
// as a careless polyfill would.
const PATCHES = {
  'String.prototype.slice': `
    { const original = String.prototype.slice;
      String.prototype.slice = function (a, b) { return original.call(String(this), a, b).split('').join(''); }; }`,
  'JSON.parse': `
    { const original = JSON.parse;
      JSON.parse = function (text) { const v = original(text); return Array.isArray(v) ? v.map(() => 'patched') : v; }; }`,
  'Object.defineProperty': `
    { const original = Object.defineProperty;
      Object.defineProperty = function (o, k, d) { return original(o, k, { ...d, enumerable: false, value: d && d.value === undefined ? 'patched' : d && d.value }); }; }`,
  'Object.setPrototypeOf, Date.now, Math.min, setImmediate': `
    Object.setPrototypeOf = () => { throw new Error('patched'); };
    Date.now = () => 0;
    Math.min = () => 0;
    globalThis.setImmediate = () => {};`,
  'the v8 serializer': `
    { const v8 = require('v8');
      v8.Serializer.prototype.writeValue = function () { return true; }; }`,
};

test('replaced built-ins, before and after the module loads, change no result', { timeout: 300_000 }, () => {
  const expected = run('');
  assert.ok(expected.includes('\\u3042') || expected.includes('\u3042'));
  for (const [name, patch] of Object.entries(PATCHES)) {
    assert.equal(run(patch), expected, name);
  }
});

test('the internal hooks are not reachable from the exports', () => {
  const cadenza = require('../..');
  assert.deepEqual(Object.keys(cadenza), ['CadenzaParser', 'ReleaseStream', 'availability', 'availabilityWindows']);
  // The native module itself (as require caches it) no longer carries its initializer.
  const native = Object.values(require.cache).find((m) => m.filename.endsWith('.node'));
  assert.ok(native, 'the native module is loaded');
  assert.deepEqual(Object.keys(native.exports).sort(), ['CadenzaParser', 'ReleaseStream']);
  assert.equal('useOneByteProbe' in native.exports, false);
});
