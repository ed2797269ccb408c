'use strict';
// libxml2's schema validator (xmllint --schema) as a test oracle: DDEX's XSDs from
// ../shared/schemas, their imports resolved offline through its catalog.
//
//   const lint = require('../support/xmllint');
//   const why = lint.unavailable();            // a reason to skip, or null
//   const [r] = lint.validateStrings([xml], '4.3');
//   r.valid; r.errors[0].line; r.errors[0].message;
//
// Each call runs xmllint once per batch of files (`xmllint --schema S f1 f2 ...` compiles the
// schema once), never once per file. A 4.3 message is checked against the allowed-value
// edition its AvsVersionId names when ../shared/schemas/editions has it, else the newest.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync } = require('child_process');

const SCHEMAS_DIR = path.resolve(__dirname, '..', '..', '..', 'shared', 'schemas');
const CATALOG = path.join(SCHEMAS_DIR, 'catalog.xml');

const SCHEMAS = {
  '3.8.2': 'ern/382/release-notification.xsd',
  4.2: 'ern/42/release-notification.xsd',
  4.3: 'ern/43/release-notification.xsd',
};

// 4.3's allowed-value sets by AvsVersionId; the newest is the one the catalog points at.
const AVS43_ADDRESSES = ['http', 'https'].map((s) => `${s}://ddex.net/xml/allowed-value-sets/allowed-value-sets.xsd`);
const AVS43_EDITIONS = {
  3: 'editions/allowed-value-sets-avs3/allowed-value-sets.xsd',
  6: 'editions/allowed-value-sets-avs6/allowed-value-sets.xsd',
  9: 'ern/43/allowed-value-sets.xsd',
};
const AVS43_NEWEST = '9';

// Files per xmllint process: keeps the command line far below the system's limit.
const BATCH_FILES = 400;

let availability;

/** Why the oracle cannot run here (no xmllint, no schemas), or null when it can. */
function unavailable() {
  if (availability === undefined) {
    const probe = spawnSync('xmllint', ['--version'], { encoding: 'utf8' });
    if (probe.error || probe.status !== 0) availability = 'xmllint is not installed (Debian: libxml2-utils)';
    else if (!fs.existsSync(CATALOG)) availability = `no DDEX schemas at ${SCHEMAS_DIR}`;
    else availability = null;
  }
  return availability;
}

/** The AVS edition xmllint checks a 4.3 message against: its AvsVersionId where known, else the newest. */
function avsEdition(xml) {
  const head = (Buffer.isBuffer(xml) ? decodeHead(xml) : xml.slice(0, 4096));
  const root = head.match(/<(?:[\w.-]+:)?NewReleaseMessage\b[^>]*>/);
  const id = root && root[0].match(/\sAvsVersionId\s*=\s*(?:"([^"]*)"|'([^']*)')/);
  const value = id ? (id[1] ?? id[2]) : undefined;
  return Object.prototype.hasOwnProperty.call(AVS43_EDITIONS, value) ? value : AVS43_NEWEST;
}

// The start of a document as text, whatever its encoding family (UTF-16 with a BOM, or else ASCII-compatible).
function decodeHead(bytes) {
  const head = bytes.subarray(0, 8192);
  if (head[0] === 0xfe && head[1] === 0xff) return Buffer.from(head.subarray(2)).swap16().toString('utf16le');
  if (head[0] === 0xff && head[1] === 0xfe) return head.subarray(2).toString('utf16le');
  return head.toString('latin1');
}

// A catalog that maps the 4.3 AVS address to another edition and defers the rest to the shared one.
const catalogs = new Map();
function catalogFor(edition) {
  if (edition === AVS43_NEWEST) return CATALOG;
  if (!catalogs.has(edition)) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-catalog-'));
    const file = path.join(dir, 'catalog.xml');
    const target = `file://${path.join(SCHEMAS_DIR, AVS43_EDITIONS[edition])}`;
    fs.writeFileSync(file, '<?xml version="1.0"?>\n' +
      '<catalog xmlns="urn:oasis:names:tc:entity:xmlns:xml:catalog" prefer="system">\n' +
      AVS43_ADDRESSES.map((a) => `  <system systemId="${a}" uri="${target}"/>\n  <uri name="${a}" uri="${target}"/>\n`).join('') +
      `  <nextCatalog catalog="file://${CATALOG}"/>\n</catalog>\n`);
    process.once('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    catalogs.set(edition, file);
  }
  return catalogs.get(edition);
}

function commandFor(version, edition) {
  if (!SCHEMAS[version]) throw new Error(`no schema for ERN ${version} (have ${Object.keys(SCHEMAS).join(', ')})`);
  return {
    args: ['--noout', '--nonet', '--schema', path.join(SCHEMAS_DIR, SCHEMAS[version])],
    env: { ...process.env, XML_CATALOG_FILES: catalogFor(version === '4.3' ? edition : AVS43_NEWEST) },
  };
}

// xmllint's report on the files of one batch: per file a verdict line ("F validates", "F fails to
// validate"), after its findings ("F:LINE: element X: Schemas validity error : ..." or
// "F:LINE: parser error : ..."). A document that is not well-formed gets parser errors and no
// verdict line. Lines that start with no file name are the parser's excerpt and caret.
function readReport(files, stderr, status) {
  const byFile = new Map(files.map((f) => [f, { file: f, valid: false, wellFormed: true, errors: [], verdict: null }]));
  for (const line of stderr.split('\n')) {
    if (!line) continue;
    const verdict = line.match(/^(.*) (validates|fails to validate|validation generated an internal error)$/);
    if (verdict && byFile.has(verdict[1])) {
      byFile.get(verdict[1]).verdict = verdict[2];
      continue;
    }
    const finding = line.match(/^(.+?):(\d+): (.*)$/);
    if (finding && byFile.has(finding[1])) {
      const r = byFile.get(finding[1]);
      const message = finding[3];
      const kind = /Schemas validity (error|warning)/.test(message) ? 'schema' : /parser (error|warning)/.test(message) ? 'parser' : 'other';
      if (kind === 'parser' && /parser error/.test(message)) r.wellFormed = false;
      r.errors.push({ line: Number(finding[2]), message, kind });
    }
  }
  for (const r of byFile.values()) {
    r.valid = r.verdict === 'validates';
    if (r.verdict === null && r.wellFormed) {
      throw new Error(`xmllint gave no verdict for ${r.file} (exit status ${status}):\n${stderr.slice(0, 2000)}`);
    }
  }
  return files.map((f) => byFile.get(f));
}

function chunks(list, size) {
  const out = [];
  for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
  return out;
}

// Files grouped by the catalog they need (4.3 only), in batches of at most `size`.
function plan(files, editions, size) {
  const groups = new Map();
  files.forEach((f, k) => {
    if (!groups.has(editions[k])) groups.set(editions[k], []);
    groups.get(editions[k]).push(f);
  });
  return [...groups].flatMap(([edition, list]) => chunks(list, size).map((batch) => ({ edition, batch })));
}

function editionsOf(files, version, options) {
  if (version !== '4.3') return files.map(() => AVS43_NEWEST);
  if (options.avsEdition) return files.map(() => String(options.avsEdition));
  return files.map((f) => avsEdition(fs.readFileSync(f)));
}

function checkAvailable() {
  const why = unavailable();
  if (why) throw new Error(`xmllint oracle unavailable: ${why}`);
}

/**
 * xmllint's verdict on each file, in the order given: { file, valid, wellFormed, errors: [{ line, message, kind }] }
 * (kind: 'schema' for a schema finding, 'parser' when the XML itself fails). options.avsEdition forces
 * a 4.3 AVS edition ('3', '6', '9'); by default each file's AvsVersionId chooses it.
 */
function validateFiles(files, version, options = {}) {
  checkAvailable();
  const editions = editionsOf(files, version, options);
  const results = new Map();
  for (const { edition, batch } of plan(files, editions, BATCH_FILES)) {
    const { args, env } = commandFor(version, edition);
    const run = spawnSync('xmllint', [...args, ...batch], { env, encoding: 'utf8', maxBuffer: 1 << 30 });
    if (run.error) throw run.error;
    if (run.status === 4 || run.status === 5) throw new Error(`xmllint could not compile the ${version} schema:\n${run.stderr.slice(0, 2000)}`);
    for (const r of readReport(batch, run.stderr, run.status)) results.set(r.file, r);
  }
  return files.map((f) => results.get(f));
}

/** The same, with the batches run by up to `jobs` xmllint processes at once. */
async function validateFilesParallel(files, version, options = {}) {
  checkAvailable();
  const jobs = options.jobs || Math.max(1, Math.min(8, os.cpus().length));
  const editions = editionsOf(files, version, options);
  // Smaller batches so that every process gets work; the schema compiles once per batch.
  const batchSize = Math.max(25, Math.min(BATCH_FILES, Math.ceil(files.length / jobs)));
  const work = plan(files, editions, batchSize);
  const results = new Map();
  const runOne = ({ edition, batch }) => new Promise((resolve, reject) => {
    const { args, env } = commandFor(version, edition);
    const child = spawn('xmllint', [...args, ...batch], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    const parts = [];
    child.stderr.on('data', (d) => parts.push(d));
    child.on('error', reject);
    child.on('close', (status) => {
      const stderr = Buffer.concat(parts).toString('utf8');
      if (status === 4 || status === 5) {
        reject(new Error(`xmllint could not compile the ${version} schema:\n${stderr.slice(0, 2000)}`));
        return;
      }
      try {
        for (const r of readReport(batch, stderr, status)) results.set(r.file, r);
        resolve();
      } catch (e) {
        reject(e);
      }
    });
  });
  let next = 0;
  const worker = async () => {
    while (next < work.length) await runOne(work[next++]);
  };
  await Promise.all(Array.from({ length: Math.min(jobs, work.length) }, worker));
  return files.map((f) => results.get(f));
}

/**
 * Documents (strings, written as UTF-8, or Buffers, written as they are) checked as files of a
 * temporary folder, removed afterwards; the results come in the order given, without `file`.
 */
function validateStrings(docs, version, options = {}) {
  checkAvailable();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-xmllint-'));
  try {
    const files = docs.map((doc, k) => {
      const f = path.join(dir, `${String(k).padStart(6, '0')}.xml`);
      fs.writeFileSync(f, doc);
      return f;
    });
    return validateFiles(files, version, options).map(({ file, ...r }) => r);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// Line starts of a text (LF, CR LF or a lone CR ends a line).
function lineStarts(text) {
  const starts = [0];
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c === 10 || (c === 13 && text.charCodeAt(i + 1) !== 10)) starts.push(i + 1);
  }
  return starts;
}

function lineOf(starts, index) {
  let lo = 0, hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= index) lo = mid;
    else hi = mid - 1;
  }
  return lo + 1;
}

/**
 * Whether a validation result ({ errors: [{ line, column }] }) of `text` has a finding at the
 * line xmllint reports. libxml2 gives an element the line its start tag ends on, a finding the
 * line it starts on: a finding matches when its tag spans that line.
 */
function hasFindingAt(result, text, line) {
  const starts = lineStarts(text);
  return result.errors.some((f) => {
    if (f.line === line) return true;
    if (!(f.line < line) || f.line > starts.length) return false;
    const close = text.indexOf('>', starts[f.line - 1] + Math.max(0, (f.column || 1) - 1));
    return close >= 0 && lineOf(starts, close) >= line;
  });
}

module.exports = {
  unavailable, validateFiles, validateFilesParallel, validateStrings, avsEdition, hasFindingAt,
  SCHEMAS_DIR, SCHEMAS, AVS43_EDITIONS,
};
