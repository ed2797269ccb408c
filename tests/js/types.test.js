'use strict';
// The typings: a TypeScript program using the whole API must type-check against index.d.ts,
// resolved by the package's own name through "exports" (CommonJS and ES module files alike).
const test = require('node:test');
const assert = require('node:assert/strict');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.join(__dirname, '..', '..');

function findTsc() {
  try {
    return require.resolve('typescript/bin/tsc', { paths: [root] });
  } catch {
    return null;
  }
}

const tsc = findTsc();

test('a program using the whole API type-checks', { skip: tsc ? false : 'typescript is not installed (npm install without --omit=dev)' }, () => {
  const run = spawnSync(process.execPath, [tsc, '--noEmit', '-p', path.join(__dirname, 'types')], {
    cwd: root, encoding: 'utf8',
  });
  assert.equal(run.status, 0, `tsc reported:\n${run.stdout}${run.stderr}`);
});

test('a strict program walking 4.3 and 3.8.2 trees type-checks against the generated tree types', { skip: tsc ? false : 'typescript is not installed (npm install without --omit=dev)' }, () => {
  const run = spawnSync(process.execPath, [tsc, '--noEmit', '-p', path.join(__dirname, 'schema_types')], {
    cwd: root, encoding: 'utf8',
  });
  assert.equal(run.status, 0, `tsc reported:\n${run.stdout}${run.stderr}`);
});
