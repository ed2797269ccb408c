'use strict';
// xmllint's schema verdicts on the shared corpus (ERN 3.8.2, 4.2 and 4.3), kept as a table in
// tests/fixtures/corpus_schema_verdicts.json: the verdict the project's schema validation must
// match, with the lines of xmllint's errors. Rewrite the table after a corpus or schema change:
//
//   node tests/support/corpus_verdicts.js --write
//
// Each file is checked as published (its bytes). A UTF-16 file is also checked as the text a
// caller hands the parser (a JavaScript string, written out as UTF-8): there its declared
// encoding contradicts the bytes, xmllint refuses it before any schema check, and the table
// records that the project must judge the text itself.

const crypto = require('crypto');
const fs = require('fs');
const os = require('os');
const path = require('path');
const xmllint = require('./xmllint');

const CORPUS = path.resolve(__dirname, '..', '..', '..', 'shared', 'corpus', 'ern');
const TABLE = path.join(__dirname, '..', 'fixtures', 'corpus_schema_verdicts.json');
const VERSIONS = ['3.8.2', '4.2', '4.3'];

// Long xmllint messages (enumerations list every allowed value) are cut here in the table.
const MESSAGE_CHARS = 240;

/** Why the corpus cannot be read here, or null. */
function corpusUnavailable() {
  return fs.existsSync(CORPUS) ? null : `no ERN corpus at ${CORPUS}`;
}

/** The corpus messages of the three versions: { relative, version, file }. */
function corpusFiles() {
  return VERSIONS.flatMap((version) => fs.readdirSync(path.join(CORPUS, version))
    .filter((name) => name.endsWith('.xml')).sort()
    .map((name) => ({ relative: `${version}/${name}`, version, file: path.join(CORPUS, version, name) })));
}

/** The text of a message as a caller passes it: UTF-16 (with a byte-order mark) decoded, else UTF-8. */
function readText(bytes) {
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
  return bytes.toString('utf8');
}

const isUtf16 = (bytes) => (bytes[0] === 0xfe && bytes[1] === 0xff) || (bytes[0] === 0xff && bytes[1] === 0xfe);

function xmllintVersion() {
  const run = require('child_process').spawnSync('xmllint', ['--version'], { encoding: 'utf8' });
  const m = `${run.stderr}${run.stdout}`.match(/using libxml version (\d+)/);
  return m ? m[1] : 'unknown';
}

const cut = (text) => (text.length > MESSAGE_CHARS ? `${text.slice(0, MESSAGE_CHARS)}…` : text);

function entryOf(source, form, result, edition) {
  const entry = {
    file: source.relative,
    form,
    sha256: crypto.createHash('sha256').update(fs.readFileSync(source.file)).digest('hex'),
  };
  if (source.version === '4.3') entry.avsEdition = edition;
  Object.assign(entry, {
    valid: result.valid,
    wellFormed: result.wellFormed,
    errors: result.errors.length,
    errorLines: [...new Set(result.errors.map((e) => e.line))],
    firstError: result.errors.length ? { line: result.errors[0].line, message: cut(result.errors[0].message) } : null,
    // What the project's schema validation must say about the same document.
    expected: result.valid,
  });
  return entry;
}

// The differences from xmllint's verdict that the project must make, and why.
const OUTSIDE_SCHEMA = {
  encoding: 'xmllint refuses the bytes before any schema check: the declaration names UTF-16 and the ' +
    'bytes are UTF-8 ("Document labelled UTF-16 but has UTF-8 content"). A caller passes the project ' +
    'this text as a string, where a declared encoding says nothing about bytes; the text itself is ' +
    'schema-valid (xmllint validates the file as published), so the project must find it valid.',
  wellFormedness: 'not well-formed: xmllint reports parser errors and gives no schema verdict; the ' +
    'project refuses it as not well-formed, so both say invalid.',
};

/** Runs xmllint over the corpus and returns the table (without writing it). */
function derive() {
  const sources = corpusFiles();
  const entries = [];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-corpus-'));
  try {
    for (const version of VERSIONS) {
      const mine = sources.filter((s) => s.version === version);
      const texts = [];
      for (const s of mine) {
        const bytes = fs.readFileSync(s.file);
        if (isUtf16(bytes)) {
          const f = path.join(dir, s.relative.replace('/', '_'));
          fs.writeFileSync(f, readText(bytes));
          texts.push({ source: s, file: f });
        }
      }
      const published = xmllint.validateFiles(mine.map((s) => s.file), version);
      const asText = xmllint.validateFiles(texts.map((t) => t.file), version);
      mine.forEach((s, k) => {
        const edition = xmllint.avsEdition(fs.readFileSync(s.file));
        const entry = entryOf(s, 'bytes', published[k], edition);
        if (!entry.wellFormed) entry.why = OUTSIDE_SCHEMA.wellFormedness;
        entries.push(entry);
        const t = texts.findIndex((x) => x.source === s);
        if (t >= 0) {
          const e = entryOf(s, 'text as UTF-8', asText[t], edition);
          e.expected = published[k].valid;
          if (e.expected !== e.valid) e.why = OUTSIDE_SCHEMA.encoding;
          entries.push(e);
        }
      });
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  return {
    about: 'xmllint --schema verdicts on ../shared/corpus (ERN 3.8.2, 4.2, 4.3) with ../shared/schemas/catalog.xml; ' +
      '4.3 against the AVS edition its AvsVersionId names (else the newest). Written by tests/support/corpus_verdicts.js.',
    libxml: xmllintVersion(),
    entries,
  };
}

function load() {
  return JSON.parse(fs.readFileSync(TABLE, 'utf8'));
}

module.exports = { corpusUnavailable, corpusFiles, readText, derive, load, CORPUS, TABLE, VERSIONS, MESSAGE_CHARS };

if (require.main === module) {
  const why = corpusUnavailable() || xmllint.unavailable();
  if (why) {
    console.error(`cannot derive the table: ${why}`);
    process.exit(1);
  }
  if (!process.argv.includes('--write')) {
    process.stdout.write(`${JSON.stringify(derive(), null, 1)}\n`);
  } else {
    fs.writeFileSync(TABLE, `${JSON.stringify(derive(), null, 1)}\n`);
    console.log(`wrote ${path.relative(process.cwd(), TABLE)}`);
  }
}
