'use strict';
// The schema tables and tree types are generated from ../shared/schemas and committed: rerunning
// the generator must write the same bytes (types.test.js type-checks the tree types).
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.join(__dirname, '..', '..');
const schemas = path.join(root, '..', 'shared', 'schemas');
const python = spawnSync('python3', ['--version']).status === 0;

function listFiles(dir, base = dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? listFiles(full, base) : [path.relative(base, full)];
  });
}

function skipReason() {
  if (!fs.existsSync(schemas)) return `no schemas at ${schemas}`;
  if (!python) return 'python3 is not installed';
  return false;
}

test('the committed tables and types are what the generator writes', { skip: skipReason() }, () => {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-schema-'));
  try {
    const run = spawnSync('python3', [path.join(root, 'tools', 'gen_schema.py'), '--schemas', schemas, '--out', out], {
      encoding: 'utf8',
    });
    assert.equal(run.status, 0, run.stderr);
    const written = listFiles(out).sort();
    assert.ok(written.length > 0);
    for (const rel of written) {
      const committed = path.join(root, rel);
      assert.ok(fs.existsSync(committed), `${rel} is generated but not committed`);
      assert.ok(fs.readFileSync(path.join(out, rel)).equals(fs.readFileSync(committed)),
        `${rel} differs from the generator's output: rerun tools/gen_schema.py`);
    }
    // Nothing generated lies in the output folders without the generator writing it.
    for (const dir of ['src/schema', 'bindings/node/types']) {
      for (const rel of listFiles(path.join(root, dir)).map((f) => path.join(dir, f))) {
        if (/_tables\.cpp$|\.d\.ts$/.test(rel)) assert.ok(written.includes(rel), `${rel} is not generated`);
      }
    }
  } finally {
    fs.rmSync(out, { recursive: true, force: true });
  }
});

// Constructs the tables cannot hold stop the generator with a message, never a wrong table.
test('the generator refuses what the tables cannot represent', { skip: skipReason() }, () => {
  const xsd = fs.readFileSync(path.join(schemas, 'ern', '43', 'release-notification.xsd'), 'utf8');
  const head = '<xs:element name="ReleaseAdmin"';
  const cases = [
    ['an element wildcard', xsd.replace(head, `<xs:any/>${head}`), /xs:any is not supported/],
    ['a bounded repeat', xsd.replace('<xs:element name="MessageHeader"', '<xs:element name="MessageHeader" maxOccurs="2"'),
      /maxOccurs=2 is not supported/],
    ['a repeated choice', xsd.replace('<xs:choice>', '<xs:choice maxOccurs="unbounded">'), /a repeated choice is not supported/],
    ['a reference to an undefined type', xsd.replace('type="ern:PartyList"', 'type="ern:NoSuchType"'), /unknown type ern:NoSuchType/],
  ];
  for (const [what, text, message] of cases) {
    assert.notEqual(text, xsd, what);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-schema-bad-'));
    try {
      for (const entry of fs.readdirSync(schemas)) fs.symlinkSync(path.join(schemas, entry), path.join(dir, entry));
      fs.rmSync(path.join(dir, 'ern'));
      fs.mkdirSync(path.join(dir, 'ern'));
      for (const v of ['382', '42']) fs.symlinkSync(path.join(schemas, 'ern', v), path.join(dir, 'ern', v));
      fs.mkdirSync(path.join(dir, 'ern', '43'));
      fs.symlinkSync(path.join(schemas, 'ern', '43', 'allowed-value-sets.xsd'), path.join(dir, 'ern', '43', 'allowed-value-sets.xsd'));
      fs.writeFileSync(path.join(dir, 'ern', '43', 'release-notification.xsd'), text);
      const out = path.join(dir, 'out');
      const run = spawnSync('python3', [path.join(root, 'tools', 'gen_schema.py'), '--schemas', dir, '--out', out], { encoding: 'utf8' });
      assert.notEqual(run.status, 0, what);
      assert.match(run.stderr, message, what);
      assert.ok(!fs.existsSync(out), `${what}: nothing is written`);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  }
});
