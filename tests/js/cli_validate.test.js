'use strict';
// cadenza check --schema / --references: a line per finding, the verdict, the exit status.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { generate } = require('../../bench/generate');

const root = path.join(__dirname, '..', '..');
const bin = path.join(root, 'bin', 'cadenza.js');

function cadenza(args) {
  const child = spawnSync(process.execPath, [bin, ...args], { cwd: root, encoding: 'utf8' });
  return { status: child.status, stdout: child.stdout, stderr: child.stderr };
}

const valid = generate({ version: '4.3', bytes: 20000, variant: 'valid' });
// A release type no AVS edition has, and (for --references) an artist no party of the message is.
const broken = valid
  .replace(/<ReleaseType>[^<]*<\/ReleaseType>/, '<ReleaseType>Albun</ReleaseType>')
  .replace(/<ArtistPartyReference>P\d+</, '<ArtistPartyReference>P999<');

let tmp;
const file = (name) => path.join(tmp, name);

test.before(() => {
  tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-cli-validate-'));
  fs.writeFileSync(file('valid.xml'), valid);
  fs.writeFileSync(file('broken.xml'), broken);
});
test.after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const placeOf = (text, needle) => {
  const before = text.slice(0, text.indexOf(needle)).split('\n');
  return `${before.length}:${before.at(-1).length + 1}`;
};

test('check --schema: FILE:LINE:COLUMN: RULE: message per finding, then the verdict; exit 1 when invalid', () => {
  const run = cadenza(['check', '--schema', file('valid.xml'), file('broken.xml')]);
  assert.equal(run.status, 1, run.stderr);
  assert.equal(run.stdout, [
    `${file('valid.xml')}: valid (0 errors, 0 warnings)`,
    `${file('broken.xml')}:${placeOf(broken, '<ReleaseType>Albun')}: avs.value: ReleaseType: 'Albun' is not an allowed value of avs:ReleaseType_ERN4 in AVS edition 9`,
    `${file('broken.xml')}: INVALID (1 error, 0 warnings)`,
    '2 files: 1 ok, 1 failed',
    '',
  ].join('\n'));
  assert.equal(cadenza(['check', '--schema', file('valid.xml')]).status, 0);
});

test('check --references adds the message\'s references; --json gives the report as it is', () => {
  const run = cadenza(['check', '--references', '--json', file('broken.xml')]);
  assert.equal(run.status, 1);
  const line = JSON.parse(run.stdout);
  assert.deepEqual(Object.keys(line), ['file', 'ok', 'validation']);
  assert.equal(line.ok, false);
  assert.ok(line.validation.errors.some((f) => f.rule === 'reference.dangling' && /'P999'/.test(f.message)));
  // --references wins over --schema, whichever comes first.
  assert.deepEqual(JSON.parse(cadenza(['check', '--schema', '--references', '--json', file('broken.xml')]).stdout), line);
});

test('--schema and --references belong to check', () => {
  const run = cadenza(['parse', '--schema', file('valid.xml')]);
  assert.equal(run.status, 2);
  assert.match(run.stderr, /^cadenza: --schema is an option of check\n/);
});
