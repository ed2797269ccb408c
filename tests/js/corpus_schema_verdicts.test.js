'use strict';
// The table of xmllint's schema verdicts on the corpus (tests/fixtures/corpus_schema_verdicts.json)
// is what xmllint says today: re-derived when xmllint, the schemas and the corpus are present.

const test = require('node:test');
const assert = require('node:assert/strict');
const xmllint = require('../support/xmllint');
const verdicts = require('../support/corpus_verdicts');

const table = verdicts.load();

test('the table covers every corpus message of the three versions, once as published', () => {
  const why = verdicts.corpusUnavailable();
  const published = table.entries.filter((e) => e.form === 'bytes').map((e) => e.file);
  assert.equal(new Set(published).size, published.length, 'a file listed twice');
  for (const e of table.entries) {
    assert.equal(typeof e.valid, 'boolean', e.file);
    assert.equal(e.valid, e.errors === 0 && e.wellFormed, `${e.file}: valid exactly when xmllint reports nothing`);
    if (e.expected !== e.valid) assert.ok(e.why, `${e.file} (${e.form}): a difference from xmllint says why`);
  }
  if (!why) assert.deepEqual(published, verdicts.corpusFiles().map((f) => f.relative));
});

test('xmllint still gives the recorded verdicts', (t) => {
  const why = verdicts.corpusUnavailable() || xmllint.unavailable();
  if (why) {
    t.skip(why);
    return;
  }
  const now = verdicts.derive();
  const sameLibxml = now.libxml === table.libxml;
  if (!sameLibxml) t.diagnostic(`libxml ${now.libxml} here, ${table.libxml} in the table: messages not compared`);
  const key = (e) => `${e.file} (${e.form})`;
  assert.deepEqual(now.entries.map(key), table.entries.map(key));
  now.entries.forEach((e, k) => {
    const old = table.entries[k];
    assert.equal(e.sha256, old.sha256, `${key(e)} changed in the corpus: rewrite the table (node tests/support/corpus_verdicts.js --write)`);
    const facts = (x) => ({
      valid: x.valid, wellFormed: x.wellFormed, errors: x.errors, errorLines: x.errorLines, avsEdition: x.avsEdition,
      firstError: x.firstError && (sameLibxml ? x.firstError : { line: x.firstError.line }),
      expected: x.expected, why: x.why,
    });
    assert.deepEqual(facts(e), facts(old), key(e));
  });
});
