'use strict';
// `import` and `require` of the package by its name give the same, working classes.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.join(__dirname, '..', '..');
const { name } = require('../../package.json');

const PROGRAM = `
import { CadenzaParser, ReleaseStream } from '${name}';
import cadenza from '${name}';
import { createRequire } from 'node:module';
const required = createRequire(import.meta.url)('${name}');
const parser = new CadenzaParser();
const stream = parser.stream('');
console.log(JSON.stringify({
  version: parser.detectVersion('<m xmlns="http://ddex.net/xml/ern/382"/>'),
  sameClasses: required.CadenzaParser === CadenzaParser && required.ReleaseStream === ReleaseStream,
  sameDefault: cadenza === required,
  iterable: typeof stream[Symbol.asyncIterator] === 'function',
}));
`;
const EXPECTED = { version: 'V3_8_2', sameClasses: true, sameDefault: true, iterable: true };

function run(args, cwd) {
  const child = spawnSync(process.execPath, args, { cwd, encoding: 'utf8' });
  assert.equal(child.status, 0, child.stderr);
  return JSON.parse(child.stdout);
}

test('an installed package imports as an ES module', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-esm-'));
  try {
    fs.mkdirSync(path.join(dir, 'node_modules'));
    fs.symlinkSync(root, path.join(dir, 'node_modules', name), 'dir');
    fs.writeFileSync(path.join(dir, 'main.mjs'), PROGRAM);
    assert.deepEqual(run(['main.mjs'], dir), EXPECTED);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the package imports itself by name through "exports"', () => {
  assert.deepEqual(run(['--input-type=module', '-e', PROGRAM], root), EXPECTED);
});
