'use strict';
// The schema validation against libxml2 (xmllint) as the reference: the verdicts recorded for
// the corpus (tests/fixtures/corpus_schema_verdicts.json), and xmllint run on messages mutated
// from the corpus: dropped, duplicated, reordered and renamed elements, made-up, dropped and
// wrong attributes, wrong values. The verdicts must agree, and each of xmllint's error lines
// must have a finding. Skips without the corpus (and, for the mutants, without xmllint).

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { CadenzaParser } = require('../../bindings/node');
const xmllint = require('../support/xmllint');
const verdicts = require('../support/corpus_verdicts');

const parser = new CadenzaParser();
const schemaLevel = { validationLevel: 'schema' };

// libxml2 gives an element the line its start tag ends on, a finding the line it starts on: a
// tag written over several lines (an attribute a line) spans both.
function lineStarts(text) {
  const starts = [0];
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 10 || (c === 13 && text.charCodeAt(i + 1) !== 10)) starts.push(i + 1);
  }
  return starts;
}

function lineOf(starts, index) {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= index) lo = mid;
    else hi = mid - 1;
  }
  return lo + 1;
}

/** The lines of xmllint's errors that no error of the report covers. */
function uncovered(text, report, lines) {
  const starts = lineStarts(text);
  const spans = report.errors.map((f) => {
    // A finding's column counts characters; the text is a JavaScript string of UTF-16 units,
    // the same for the BMP (and the tags at which findings stand are ASCII).
    const at = starts[f.line - 1] + f.column - 1;
    const end = text.indexOf('>', at);
    return [f.line, end < 0 ? f.line : lineOf(starts, end)];
  });
  return lines.filter((line) => !spans.some(([from, to]) => from <= line && line <= to));
}

function summary(report) {
  return report.errors.slice(0, 3).map((f) => `${f.line}:${f.column} ${f.rule}: ${f.message}`).join('\n');
}

test('the corpus: the recorded verdict, and a finding at every line of xmllint\'s errors', (t) => {
  const why = verdicts.corpusUnavailable();
  if (why) return t.skip(why);
  const table = verdicts.load();
  for (const entry of table.entries) {
    const text = verdicts.readText(fs.readFileSync(path.join(verdicts.CORPUS, entry.file)));
    const report = parser.validateSync(text, schemaLevel);
    assert.equal(report.valid, entry.expected, `${entry.file} (${entry.form})\n${summary(report)}`);
    if (entry.expected === entry.valid) {
      assert.deepEqual(uncovered(text, report, entry.errorLines), [],
        `${entry.file}: xmllint's error lines without a finding\n${summary(report)}`);
    }
  }
});

// --- Mutants ---------------------------------------------------------------------------------

// A deterministic generator (xorshift32), so that a failure can be replayed by its seed.
function rng(seed) {
  let x = seed >>> 0 || 1;
  return (n) => {
    x ^= x << 13; x >>>= 0;
    x ^= x >>> 17;
    x ^= x << 5; x >>>= 0;
    return x % n;
  };
}

/** The elements of a well-formed text: { start, end, nameAt, name, contentStart, contentEnd, endNameAt, parent, leaf }. */
function elementsOf(text) {
  const out = [];
  const open = [];
  const markup = /<!--[\s\S]*?-->|<\?[\s\S]*?\?>|<!\[CDATA\[[\s\S]*?\]\]>|<(\/?)([^\s/>!?]+)((?:[^>"']|"[^"]*"|'[^']*')*?)(\/?)>/g;
  for (let m; (m = markup.exec(text));) {
    if (m[2] === undefined) continue;
    const at = m.index;
    if (m[1]) {
      const el = out[open.pop()];
      el.end = at + m[0].length;
      el.contentEnd = at;
      el.endNameAt = at + 2;
      continue;
    }
    const el = { start: at, nameAt: at + 1, name: m[2], parent: open.length ? open[open.length - 1] : -1, leaf: true };
    if (open.length) out[open[open.length - 1]].leaf = false;
    el.contentStart = at + m[0].length;
    if (m[4]) {
      el.end = el.contentStart;
      el.contentEnd = el.contentStart;
      el.endNameAt = -1;
      out.push(el);
    } else {
      open.push(out.length);
      out.push(el);
    }
  }
  return out;
}

const WRONG_VALUES = ['', 'x', '-1', '0', '2024-13-01', '2024-02-30', 'PT', 'P1Y2M', 'true1', 'false',
  '12.5', '1e3', 'A 1', 'Worldwide', 'R1', 'A1', 'P1', '  padded  ', '2024-01-01T25:00:00',
  '2024-01-01T10:00:00Z', 'PADPIDA', 'en-GB', 'Album', 'UserDefined'];

function mutate(text, els, pick) {
  for (;;) {
    const i = 1 + pick(els.length - 1);  // never the root
    const el = els[i];
    const whole = text.slice(el.start, el.end);
    switch (pick(7)) {
      case 0: return text.slice(0, el.start) + text.slice(el.end);  // dropped
      case 1: return text.slice(0, el.end) + whole + text.slice(el.end);  // duplicated
      case 2: {  // swapped with its next sibling
        const j = els.findIndex((e, k) => k > i && e.parent === el.parent);
        if (j < 0) continue;
        const next = els[j];
        return text.slice(0, el.start) + text.slice(next.start, next.end) + text.slice(el.end, next.start) +
          whole + text.slice(next.end);
      }
      case 3: {  // renamed, to another of the document's names or a made-up one
        let name = pick(3) === 0 ? `${el.name}X` : els[pick(els.length)].name;
        name = name.slice(name.indexOf(':') + 1);
        let out = text;
        if (el.endNameAt >= 0) out = out.slice(0, el.endNameAt) + name + out.slice(el.endNameAt + el.name.length);
        return out.slice(0, el.nameAt) + name + out.slice(el.nameAt + el.name.length);
      }
      case 4:
      case 5:  // a wrong value
        if (!el.leaf || el.contentStart === el.end) continue;
        return text.slice(0, el.contentStart) + WRONG_VALUES[pick(WRONG_VALUES.length)] + text.slice(el.contentEnd);
      default: {  // an attribute made up, dropped or given a wrong value
        const tag = text.slice(el.start, el.contentStart);
        const attribute = /\s([^\s=]+)\s*=\s*("[^"]*"|'[^']*')/.exec(tag);
        const afterName = el.nameAt + el.name.length;
        if (!attribute || pick(3) === 0) return `${text.slice(0, afterName)} Colour="red"${text.slice(afterName)}`;
        const from = el.start + attribute.index;
        const to = from + attribute[0].length;
        if (pick(2) === 0) return text.slice(0, from) + text.slice(to);
        const q = attribute[2][0];
        return `${text.slice(0, from)} ${attribute[1]}=${q}${pick(2) ? 'zz' : '9'}${q}${text.slice(to)}`;
      }
    }
  }
}

test('10,000 mutated messages: xmllint\'s verdict, and a finding at its first error\'s line', async (t) => {
  const why = verdicts.corpusUnavailable() || xmllint.unavailable();
  if (why) return t.skip(why);
  const total = Number(process.env.CADENZA_XMLLINT_MUTANTS || 10000);
  const seed = Number(process.env.CADENZA_XMLLINT_SEED || 20270101);
  // Sources: schema-valid corpus messages of up to 64 KB (UTF-16 files left out: as text their
  // declared encoding would make xmllint refuse them).
  const sources = verdicts.corpusFiles()
    .filter((f) => !f.relative.includes('utf16') && fs.statSync(f.file).size <= 64 * 1024)
    .map((f) => ({ version: f.version, text: fs.readFileSync(f.file, 'utf8') }))
    .filter((s) => parser.validateSync(s.text, schemaLevel).valid)
    .map((s) => ({ ...s, els: elementsOf(s.text) }));
  assert.ok(sources.length >= 20, `only ${sources.length} sources`);

  const pick = rng(seed);
  const byVersion = new Map();
  for (let k = 0; k < total; k++) {
    const s = sources[pick(sources.length)];
    if (!byVersion.has(s.version)) byVersion.set(s.version, []);
    byVersion.get(s.version).push(mutate(s.text, s.els, pick));
  }
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'cadenza-mutants-'));
  let invalid = 0;
  const disagreements = [];
  try {
    for (const [version, docs] of byVersion) {
      const files = docs.map((doc, k) => {
        const f = path.join(dir, `${version}-${String(k).padStart(5, '0')}.xml`);
        fs.writeFileSync(f, doc);
        return f;
      });
      const oracle = await xmllint.validateFilesParallel(files, version);
      docs.forEach((doc, k) => {
        const theirs = oracle[k];
        const ours = parser.validateSync(doc, schemaLevel);
        let agree = ours.valid === theirs.valid;
        if (agree && !theirs.valid) {
          invalid++;
          agree = uncovered(doc, ours, theirs.errors.slice(0, 1).map((e) => e.line)).length === 0;
        }
        if (!agree && disagreements.length < 5) {
          const kept = path.join(require('node:os').tmpdir(), `cadenza-disagreement-${disagreements.length + 1}.xml`);
          fs.writeFileSync(kept, doc);
          disagreements.push(`${kept}: xmllint ${theirs.valid ? 'valid' : `invalid (${theirs.errors[0]?.line}: ${theirs.errors[0]?.message})`}; ours ${ours.valid ? 'valid' : `invalid\n${summary(ours)}`}`);
        } else if (!agree) {
          disagreements.push('');
        }
      });
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  t.diagnostic(`${total} mutants (seed ${seed}), ${invalid} invalid by xmllint, ${disagreements.length} disagreements`);
  assert.deepEqual(disagreements.filter(Boolean).slice(0, 5), [], `${disagreements.length} of ${total} mutants disagree`);
  assert.ok(invalid > total / 3, `only ${invalid} mutants invalid`);
});
