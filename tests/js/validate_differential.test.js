'use strict';
// The schema validation against libxml2 as the reference. Mutants of the corpus's schema-valid
// messages (seeded, so every run makes the same ones: elements dropped, duplicated, swapped,
// renamed; wrong enumeration values, dates, date-times, durations, booleans, integers, codes;
// attributes dropped, made up or given wrong values) go to xmllint in batches from a temporary
// folder and to parser.validateSync(xml, { validationLevel: 'schema' }): both must give the same
// verdict, and for an invalid mutant the project must report a finding at the line of
// xmllint's first error. The corpus messages themselves are checked against the recorded table
// (tests/fixtures/corpus_schema_verdicts.json), at every line xmllint reports.
//
// Disagreements are written, with their mutants, to CADENZA_DIFFERENTIAL_OUT (default
// <tmpdir>/cadenza-differential). CADENZA_DIFFERENTIAL_MUTANTS (per version, default 3400) and
// CADENZA_DIFFERENTIAL_SEED change the run.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { CadenzaParser } = require('../..');
const xmllint = require('../support/xmllint');
const verdicts = require('../support/corpus_verdicts');
const { Mutator } = require('../support/mutate');

const MUTANTS_PER_VERSION = Number(process.env.CADENZA_DIFFERENTIAL_MUTANTS || 3400);
const SEED = process.env.CADENZA_DIFFERENTIAL_SEED || 'differential-1';
const OUT = process.env.CADENZA_DIFFERENTIAL_OUT || path.join(os.tmpdir(), 'cadenza-differential');
// Mutants of a source are fewer the larger it is, so that large messages do not dominate the run.
const SOURCE_BYTES_AT_FULL_SHARE = 60000;
const KEPT_MUTANTS = 50;
// Mutants made, checked by both and let go at a time.
const CHUNK = 1000;
// xmllint processes at once: a few, as the other suites run beside this one.
const XMLLINT_JOBS = Math.max(2, Math.min(4, Math.floor(os.cpus().length / 3)));
const OPTIONS = { validationLevel: 'schema' };

const parser = new CadenzaParser();
const noValidate = typeof CadenzaParser.prototype.validateSync !== 'function'
  ? 'parser.validateSync is not in this build yet: the differential test turns on when it is' : null;

function skipReason() {
  return noValidate || verdicts.corpusUnavailable() || xmllint.unavailable();
}

// The project's verdict; a throw counts as "invalid" with no findings, and is kept for the report.
function projectVerdict(text) {
  try {
    const r = parser.validateSync(text, OPTIONS);
    return { valid: r.valid, errors: r.errors || [], thrown: null };
  } catch (e) {
    return { valid: false, errors: [], thrown: `${e.code || e.name}: ${e.message}` };
  }
}

// Bytes for xmllint in the source's own encoding: UTF-16 big-endian with its mark, else UTF-8.
function encodeLike(sourceBytes, text) {
  if (sourceBytes[0] === 0xfe && sourceBytes[1] === 0xff) return Buffer.from(`\ufeff${text}`, 'utf16le').swap16();
  if (sourceBytes[0] === 0xff && sourceBytes[1] === 0xfe) return Buffer.from(`\ufeff${text}`, 'utf16le');
  return Buffer.from(text, 'utf8');
}

const shortFinding = (f) => ({ line: f.line, column: f.column, path: f.path, rule: f.rule, message: String(f.message).slice(0, 200) });

test('corpus messages: the verdicts of the recorded table, with a finding at every line xmllint reports', (t) => {
  const why = noValidate || verdicts.corpusUnavailable();
  if (why) {
    t.skip(why);
    return;
  }
  const problems = [];
  for (const e of verdicts.load().entries) {
    const text = verdicts.readText(fs.readFileSync(path.join(verdicts.CORPUS, e.file)));
    const r = projectVerdict(text);
    const label = `${e.file} (${e.form})`;
    if (r.valid !== e.expected) {
      problems.push(`${label}: expected ${e.expected ? 'valid' : 'invalid'}, validateSync says ${r.valid ? 'valid' : 'invalid'}` +
        (r.thrown ? ` (threw ${r.thrown})` : r.errors.length ? `: ${JSON.stringify(r.errors.slice(0, 2).map(shortFinding))}` : ''));
      continue;
    }
    if (e.expected || !e.wellFormed || r.thrown) continue;
    const missing = e.errorLines.filter((line) => !xmllint.hasFindingAt(r, text, line));
    if (missing.length) problems.push(`${label}: no finding at xmllint's line(s) ${missing.join(', ')}`);
  }
  assert.deepEqual(problems, []);
});

test('mutated corpus messages: the same verdict as xmllint, and a finding at its first error line', async (t) => {
  const why = skipReason();
  if (why) {
    t.skip(why);
    return;
  }
  const started = Date.now();
  const table = verdicts.load();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-mutants-'));
  const disagreements = [];
  const figures = { mutants: 0, invalidByXmllint: 0, agree: 0, verdictDiffers: 0, lineMissing: 0, threw: 0 };
  let xmllintMs = 0, validateMs = 0;
  try {
    for (const version of verdicts.VERSIONS) {
      const sources = table.entries.filter((e) => e.form === 'bytes' && e.expected && e.file.startsWith(`${version}/`))
        .map((e) => {
          const bytes = fs.readFileSync(path.join(verdicts.CORPUS, e.file));
          return { file: e.file, bytes, mutator: new Mutator(verdicts.readText(bytes), `${SEED}|${e.file}`) };
        });
      const weight = (s) => Math.min(1, SOURCE_BYTES_AT_FULL_SHARE / s.bytes.length);
      const total = sources.reduce((sum, s) => sum + weight(s), 0);
      // Each source's share of the mutants, made and checked a chunk at a time to bound memory.
      const plan = [];
      let cumulative = 0, planned = 0;
      for (const s of sources) {
        cumulative += weight(s);
        const share = Math.round((MUTANTS_PER_VERSION * cumulative) / total) - planned;
        planned += share;
        for (let n = 0; n < share; n++) plan.push(s);
      }
      for (let from = 0; from < plan.length; from += CHUNK) {
        const mutants = plan.slice(from, from + CHUNK).map((s, k) => {
          const { xml, what } = s.mutator.next();
          const file = path.join(dir, `${version}-${String(from + k).padStart(5, '0')}.xml`);
          fs.writeFileSync(file, encodeLike(s.bytes, xml));
          return { source: s.file, what, xml, file };
        });
        let t0 = Date.now();
        const oracle = await xmllint.validateFilesParallel(mutants.map((m) => m.file), version, { jobs: XMLLINT_JOBS });
        xmllintMs += Date.now() - t0;
        t0 = Date.now();
        mutants.forEach((m, k) => {
          const want = oracle[k];
          const got = projectVerdict(m.xml);
          figures.mutants++;
          if (!want.valid) figures.invalidByXmllint++;
          if (got.thrown) figures.threw++;
          let problem = null;
          if (got.valid !== want.valid) {
            figures.verdictDiffers++;
            problem = 'verdict';
          } else if (!want.valid && want.errors.length && !xmllint.hasFindingAt(got, m.xml, want.errors[0].line)) {
            figures.lineMissing++;
            problem = 'line';
          } else {
            figures.agree++;
          }
          if (problem) {
            const kept = disagreements.length < KEPT_MUTANTS ? path.join(OUT, `${disagreements.length + 1}-${path.basename(m.file)}`) : null;
            if (kept) {
              fs.mkdirSync(OUT, { recursive: true });
              fs.copyFileSync(m.file, kept);
            }
            disagreements.push({
              problem, version, source: m.source, mutation: m.what, kept,
              xmllint: { valid: want.valid, wellFormed: want.wellFormed, firstError: want.errors[0] && { line: want.errors[0].line, message: want.errors[0].message.slice(0, 300) } },
              validateSync: { valid: got.valid, thrown: got.thrown, errors: got.errors.slice(0, 3).map(shortFinding) },
            });
          }
          fs.rmSync(m.file);
        });
        validateMs += Date.now() - t0;
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const seconds = ((Date.now() - started) / 1000).toFixed(1);
  t.diagnostic(`${figures.mutants} mutants (${figures.invalidByXmllint} invalid by xmllint): ${figures.agree} agree, ` +
    `${figures.verdictDiffers} other verdict, ${figures.lineMissing} without a finding at xmllint's line, ${figures.threw} threw; ` +
    `${seconds} s (xmllint ${(xmllintMs / 1000).toFixed(1)} s, validateSync ${(validateMs / 1000).toFixed(1)} s)`);
  fs.mkdirSync(OUT, { recursive: true });
  const report = path.join(OUT, 'disagreements.json');
  fs.writeFileSync(report, `${JSON.stringify({ seed: SEED, figures, disagreements }, null, 1)}\n`);
  assert.equal(figures.mutants, verdicts.VERSIONS.length * MUTANTS_PER_VERSION);
  assert.ok(figures.invalidByXmllint > figures.mutants / 3, 'most mutants break the schema');
  assert.equal(disagreements.length, 0, `${disagreements.length} disagreements with xmllint (all in ${report}); the first:\n` +
    disagreements.slice(0, 5).map((d) => JSON.stringify(d)).join('\n'));
});
