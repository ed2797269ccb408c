#!/usr/bin/env node
'use strict';
// Side-by-side benchmark of the JS surface against XML parsers a Node user
// would otherwise pick. Run with `npm run bench` (options after `--`), or
// `node bench/run.js --help`.

const fs = require('fs');
const os = require('os');
const path = require('path');
const { fork, spawnSync } = require('child_process');
const { writeDocument, parseSize, versionsOf, SIZES, VERSIONS, VARIANTS, VALID, VALID_VERSIONS } = require('./generate');

const ROOT = path.resolve(__dirname, '..');
const OUT_DIR = path.join(__dirname, 'out');
const PEERS_DIR = path.join(__dirname, '.peers');
const TRIAL = path.join(__dirname, 'trial.js');
const MB = 1024 * 1024;

// Peers are not dependencies of the package (so `npm ci` never needs them):
// they are installed on first use into bench/.peers.
const PEERS = {
  'fast-xml-parser': { spec: 'fast-xml-parser@^5', label: 'fast-xml-parser (object tree)', short: 'fxp' },
  saxes: { spec: 'saxes@^6', label: 'saxes (SAX events)', short: 'saxes' },
  htmlparser2: { spec: 'htmlparser2@^12', label: 'htmlparser2 (SAX, xmlMode)', short: 'h2' },
  libxmljs2: { spec: 'libxmljs2@^0.35', label: 'libxmljs2 (libxml2 DOM)', short: 'lx2' },
};
const NATIVE_ONLY = ['libxmljs2'];

const METHODS = {
  'cadenza.parseSync': { label: 'parseSync', needs: ['parseSync'] },
  'cadenza.parseSync.bytes': { label: 'parseSync of a Buffer', needs: ['parseSync'], alongside: 'parseSync of the string' },
  'cadenza.parse': { label: 'parse', needs: ['parse'] },
  'cadenza.parse.concurrent': {
    label: 'parse ×{n} concurrent', needs: ['parse'], perCall: 'n', alongside: 'the same in sequence',
  },
  'cadenza.parse.sequential': { label: 'parse ×{n} in sequence', needs: ['parse'], perCall: 'n' },
  'cadenza.stream': { label: 'stream + next() loop', needs: ['stream'], streamNeeds: ['next'] },
  'cadenza.parseSync.build': { label: 'parseSync less its core parse', needs: ['parseSync'], alongside: 'JSON.parse' },
  'json.parse': { label: 'JSON.parse of result JSON', needs: ['parseSync'] },
  'cadenza.parseSync.schema': { label: 'parseSync, validationLevel schema', needs: ['parseSync'] },
  'cadenza.validateSync': { label: 'validateSync (schema)', needs: ['validateSync'] },
  'cadenza.parseSync.raw': { label: 'parseSync includeRaw', needs: ['parseSync'], alongside: "JSON.parse of the tree's JSON" },
  'json.parse.raw': { label: "JSON.parse of the tree's JSON", needs: ['parseSync'] },
  ...Object.fromEntries(Object.entries(PEERS).map(([k, p]) => [k, { label: p.label, peer: true }])),
  'libxmljs2.validate': {
    label: 'libxmljs2 parse + validate (XSD compiled before)', peer: true, package: 'libxmljs2', short: 'lx2v', schemas: true,
  },
  'process.validateSync': { label: 'process: node, load, read, validateSync', needs: ['validateSync'] },
  'process.xmllint': { label: 'process: xmllint --noout --schema', schemas: true, external: true },
};
// The npm package a peer method loads.
const peerPackage = (m) => METHODS[m].package || m;
// Rows that compare validators run on the schema-valid documents only, unless --methods names them.
const VALID_ONLY_METHODS = ['cadenza.validateSync', 'libxmljs2.validate', 'process.validateSync', 'process.xmllint'];
const ALIASES = {
  parseSync: 'cadenza.parseSync', bytes: 'cadenza.parseSync.bytes', parse: 'cadenza.parse', concurrent: 'cadenza.parse.concurrent',
  sequential: 'cadenza.parse.sequential', stream: 'cadenza.stream', build: 'cadenza.parseSync.build',
  json: 'json.parse', raw: 'cadenza.parseSync.raw', 'json-raw': 'json.parse.raw',
  schema: 'cadenza.parseSync.schema', validateSync: 'cadenza.validateSync',
  'process-validateSync': 'process.validateSync', xmllint: 'process.xmllint',
  fxp: 'fast-xml-parser', h2: 'htmlparser2', lx2: 'libxmljs2', lx2v: 'libxmljs2.validate',
};

// Warm-ups and timed runs per trial, by document size.
function runsFor(bytes) {
  if (bytes <= 64 * 1024) return { warmups: 50, runs: 100 };
  if (bytes <= 2 * MB) return { warmups: 5, runs: 15 };
  if (bytes <= 16 * MB) return { warmups: 2, runs: 5 };
  return { warmups: 1, runs: 3 };
}

const HELP = `usage: npm run bench -- [options]

  --versions LIST     ERN versions (default ${VERSIONS.join(',')}); 4.2 has only the valid variant
  --variants LIST     ascii, mixed, valid (default ${VARIANTS.join(',')}); valid is schema-valid for
                      DDEX's XSD of its version (${VALID_VERSIONS.join(', ')}), ASCII text
  --sizes LIST        ${Object.keys(SIZES).join(', ')} or byte counts (default ${Object.keys(SIZES).join(',')})
  --methods LIST      parseSync, bytes, parse, concurrent, sequential, stream, build, json, raw,
                      json-raw, fast-xml-parser, saxes, htmlparser2, libxmljs2, and the validation
                      rows: schema (parseSync with validationLevel "schema"), validateSync,
                      lx2v (libxmljs2 parse + validate), process-validateSync and xmllint
                      (whole processes) (default all; validateSync, lx2v and the processes
                      run on the valid variant only, unless named here)
  --schemas DIR       DDEX's XSDs and catalog.xml, for libxmljs2 and xmllint
                      (default ../shared/schemas beside the project)
  --trials N          fresh child processes per measurement (default 3)
  --warmups N         warm-up calls per trial (default by size)
  --runs N            timed calls per trial (default by size)
  --max-seconds S     stop a trial's timed runs after S seconds (default 10)
  --concurrency N     parse calls in the concurrent and sequential rows (default 8)
  --gap-size SIZE     document size for the timer-gap test during parse, or none (default 50m)
  --json FILE         also write all figures as JSON
  --module PATH       the module to load (default: this package)
  --seed N            generator seed (default 1)
  --gc                force a garbage collection before each timed run (default off)
  --no-install        do not install missing peers
  --quick             4.3, ascii, 1m, one trial of 2 warm-ups and 5 runs (under a minute);
                      options after it still apply
`;

function parseArgs(argv) {
  const o = {
    versions: VERSIONS, variants: VARIANTS, sizes: Object.keys(SIZES), methods: Object.keys(METHODS),
    trials: 3, warmups: null, runs: null, maxSeconds: 10, concurrency: 8, gapSize: '50m',
    json: null, module: null, seed: 1, install: true, gcBetweenRuns: false,
    schemas: path.resolve(ROOT, '..', 'shared', 'schemas'), methodsNamed: false,
  };
  const list = (v) => v.split(',').map((s) => s.trim()).filter(Boolean);
  const num = (name, v) => {
    const n = Number(v);
    if (!Number.isFinite(n) || n <= 0) throw new Error(`--${name} needs a positive number`);
    return n;
  };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    const val = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      return argv[++i];
    };
    switch (a) {
      case '--versions': o.versions = list(val()); break;
      case '--variants': o.variants = list(val()); break;
      case '--sizes': o.sizes = list(val()); break;
      case '--methods': o.methods = list(val()).map((m) => ALIASES[m] || m); o.methodsNamed = true; break;
      case '--schemas': o.schemas = path.resolve(val()); break;
      case '--trials': o.trials = Math.round(num('trials', val())); break;
      case '--warmups': o.warmups = Math.round(Number(val())); break;
      case '--runs': o.runs = Math.round(num('runs', val())); break;
      case '--max-seconds': o.maxSeconds = num('max-seconds', val()); break;
      case '--concurrency': o.concurrency = Math.round(num('concurrency', val())); break;
      case '--gap-size': o.gapSize = val(); break;
      case '--json': o.json = path.resolve(val()); break;
      case '--module': o.module = path.resolve(val()); break;
      case '--seed': o.seed = val(); break;
      case '--no-install': o.install = false; break;
      case '--gc': o.gcBetweenRuns = true; break;
      case '--quick':
        Object.assign(o, { versions: ['4.3'], variants: ['ascii'], sizes: ['1m'], trials: 1, warmups: 2, runs: 5 });
        break;
      case '--help': case '-h': process.stdout.write(HELP); process.exit(0); break;
      default: throw new Error(`unknown option ${a} (see --help)`);
    }
  }
  for (const v of o.variants) if (!VARIANTS.includes(v) && v !== VALID) throw new Error(`unknown variant ${v}`);
  for (const v of o.versions) {
    if (!o.variants.some((variant) => versionsOf(variant).includes(v))) {
      throw new Error(`no variant asked for is written for version ${v}`);
    }
  }
  for (const m of o.methods) if (!METHODS[m]) throw new Error(`unknown method ${m}`);
  o.sizes.forEach(parseSize);
  if (o.gapSize !== 'none') parseSize(o.gapSize);
  return o;
}

function resolveModule() {
  try {
    const pkg = JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8'));
    if (pkg.main) return ROOT;
  } catch { /* no package.json yet: fall back to the binding's loader */ }
  return path.join(ROOT, 'bindings', 'node');
}

// ---------------------------------------------------------------------------
// Child processes

function runChild(task, timeoutMs) {
  return new Promise((resolve) => {
    const child = fork(TRIAL, [], { execArgv: ['--expose-gc'], stdio: ['ignore', 'inherit', 'inherit', 'ipc'] });
    let reply = null;
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.once('message', (m) => { reply = m; });
    child.once('exit', (code, signal) => {
      clearTimeout(timer);
      resolve(reply || { ok: false, error: `trial process ended without a result (${signal || `exit code ${code}`})` });
    });
    child.send(task);
  });
}

function ensurePeers(opts, wanted) {
  const installed = (n) => fs.existsSync(path.join(PEERS_DIR, 'node_modules', n, 'package.json'));
  const notes = {};
  if (wanted.every(installed) || !opts.install) return notes;
  fs.mkdirSync(PEERS_DIR, { recursive: true });
  const pkg = path.join(PEERS_DIR, 'package.json');
  if (!fs.existsSync(pkg)) fs.writeFileSync(pkg, '{ "name": "cadenza-bench-peers", "private": true }\n');
  // --no-save prunes what the command does not name, so always name all peers.
  const install = (names) => {
    process.stderr.write(`installing benchmark peers into ${path.relative(process.cwd(), PEERS_DIR) || PEERS_DIR}: ${names.join(', ')}\n`);
    const r = spawnSync('npm', ['install', '--prefix', PEERS_DIR, '--no-save', '--no-audit', '--no-fund',
      ...names.map((n) => PEERS[n].spec)], { stdio: ['ignore', 2, 2] });
    return r.status === 0;
  };
  if (!install(Object.keys(PEERS))) {
    const jsOnly = Object.keys(PEERS).filter((n) => !NATIVE_ONLY.includes(n));
    for (const n of NATIVE_ONLY) notes[n] = 'npm install failed (native build); skipped';
    install(jsOnly);
  }
  return notes;
}

// ---------------------------------------------------------------------------
// Figures

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

// Times over all timed runs of all trials; memory over the trials' first calls.
function summarize(row, bytes) {
  const ms = row.runs;
  row.median = median(ms);
  row.min = Math.min(...ms);
  row.max = Math.max(...ms);
  row.mbps = (row.docsPerCall * bytes) / MB / (row.median / 1000);
  row.rssBefore = median(row.memory.map((m) => m.rssBefore));
  row.peak = Math.max(...row.memory.map((m) => m.peak));
  row.peakAboveBefore = Math.max(...row.memory.map((m) => m.peak - m.rssBefore));
  // Figures taken right after each run, in the same process (see trial.js).
  if (row.alongside && row.alongside.length === ms.length) row.alongsideMedian = median(row.alongside);
}

// The median over a row's runs of f(run, the figure taken right after it), or undefined.
function pairedMedian(row, f) {
  if (row.alongsideMedian === undefined) return undefined;
  return median(row.runs.map((x, i) => f(x, row.alongside[i])));
}

const f3 = (x) => (x === undefined || x === null || !Number.isFinite(x) ? '' : x < 1 ? x.toFixed(3)
  : x < 10 ? x.toFixed(2) : x < 100 ? x.toFixed(1) : x.toFixed(0));
const mb = (b) => (b === undefined ? '' : (b / MB).toFixed(b < 10 * MB ? 1 : 0));

function table(header, rows) {
  const widths = header.map((h, i) => Math.max(h.length, ...rows.map((r) => String(r[i]).length)));
  const numeric = header.map((_, i) => rows.every((r) => r[i] === '' || /^[-\d.×]+$/.test(String(r[i]))));
  const line = (cells) => cells.map((c, i) => (numeric[i] ? String(c).padStart(widths[i]) : String(c).padEnd(widths[i])))
    .join('  ').trimEnd();
  return [line(header), widths.map((w) => '-'.repeat(w)).join('  '), ...rows.map(line)].join('\n');
}

function docLabel(d) {
  return `${d.version} ${d.variant} ${d.sizeName}`;
}

const bytesLabel = (b) => (b < MB ? `${(b / 1024).toFixed(0)} KB` : `${mb(b)} MB`);

// The issue's goals, computed where the run has the figures for them.
function goals(docs, results, opts) {
  const get = (d, m) => results.find((r) => r.doc === d.name && r.method === m && r.ok);
  const lines = [];
  for (const version of opts.versions) {
    for (const variant of opts.variants) {
      const doc = (size) => docs.find((d) => d.version === version && d.variant === variant && d.sizeName === size);
      const d10 = doc('10m'), d50 = doc('50m'), d1 = doc('1m');
      const tag = `${version} ${variant}`;
      if (d10) {
        const ps = get(d10, 'cadenza.parseSync');
        for (const [peer, want] of [['fast-xml-parser', 20], ['saxes', 2], ['libxmljs2', 2]]) {
          const p = get(d10, peer);
          if (ps && p) lines.push(`${tag}: parseSync 10m vs ${peer}: ${(p.median / ps.median).toFixed(2)}× (goal ≥ ${want}×)`);
        }
        const js = get(d10, 'json.parse');
        if (ps && js) {
          lines.push(`${tag}: parseSync 10m takes ${(ps.median / js.median).toFixed(2)}× JSON.parse of its result, parsing included`);
        }
        const bytes = get(d10, 'cadenza.parseSync.bytes');
        const pairedBytes = bytes && pairedMedian(bytes, (run, text) => run / text);
        if (pairedBytes !== undefined) {
          lines.push(`${tag}: parseSync 10m of a Buffer takes ${pairedBytes.toFixed(2)}× parseSync of the same document as a string ` +
            '(median of the ratios of each run and the string right after it; goal ≤ 1)');
        }
        const build = get(d10, 'cadenza.parseSync.build');
        if (build && js) {
          lines.push(`${tag}: parseSync 10m less its core parse takes ${(build.median / js.median).toFixed(2)}× JSON.parse of its result ` +
            '(goal ≤ 1.2× for building the result; this also copies the input in and frees the graph)');
        }
        const paired = build && pairedMedian(build, (run, json) => run / json);
        if (paired !== undefined) {
          lines.push(`${tag}: the same, each run against a JSON.parse of its result right after it in the same process: ` +
            `${paired.toFixed(2)}× (median of the ratios; goal ≤ 1.2×)`);
        }
      }
      if (d10) {
        const ps = get(d10, 'cadenza.parseSync'), schema = get(d10, 'cadenza.parseSync.schema');
        if (ps && schema) {
          lines.push(`${tag}: parseSync with validationLevel "schema" 10m takes ${(schema.median / ps.median).toFixed(2)}× parseSync (goal ≤ 1.3×)`);
        }
        const vs = get(d10, 'cadenza.validateSync'), lx = get(d10, 'libxmljs2.validate');
        if (vs && lx) lines.push(`${tag}: validateSync 10m vs libxmljs2 parse + validate: ${(lx.median / vs.median).toFixed(2)}× (goal ≥ 10×)`);
        const pv = get(d10, 'process.validateSync'), px = get(d10, 'process.xmllint');
        if (pv && px) {
          lines.push(`${tag}: whole processes, node + validateSync 10m vs xmllint --schema: ${(px.median / pv.median).toFixed(2)}× (goal ≥ 4×)`);
        }
      }
      if (d10) {
        const raw = get(d10, 'cadenza.parseSync.raw');
        const jsonRaw = get(d10, 'json.parse.raw');
        const paired = raw && pairedMedian(raw, (run, json) => run / json);
        if (paired !== undefined) {
          lines.push(`${tag}: parseSync includeRaw 10m, each run against a JSON.parse of the tree's JSON right after it: ` +
            `${paired.toFixed(2)}× (median of the ratios; goal ≤ 1.5×)`);
        }
        if (raw && jsonRaw) lines.push(`${tag}: parseSync includeRaw 10m / JSON.parse of the tree's JSON (own row): ${(raw.median / jsonRaw.median).toFixed(2)}×`);
        const fxp = get(d10, 'fast-xml-parser');
        if (raw && fxp) lines.push(`${tag}: parseSync includeRaw 10m vs fast-xml-parser's tree: ${(fxp.median / raw.median).toFixed(2)}× (goal ≥ 10×)`);
      }
      if (d50) {
        const raw = get(d50, 'cadenza.parseSync.raw');
        const jsonRaw = get(d50, 'json.parse.raw');
        if (raw && jsonRaw) {
          lines.push(`${tag}: parseSync includeRaw 50m peak RSS above the RSS before: ${mb(raw.peakAboveBefore)} MB (goal ≤ JSON.parse ` +
            `of the tree's JSON ${mb(jsonRaw.peakAboveBefore)} MB + 2 × the document = ${mb(jsonRaw.peakAboveBefore + 2 * d50.bytes)} MB)`);
        }
      }
      if (d10 && d50) {
        const a = get(d10, 'cadenza.parseSync'), b = get(d50, 'cadenza.parseSync');
        if (a && b) lines.push(`${tag}: parseSync time per byte, 50m / 10m: ${((b.median / d50.bytes) / (a.median / d10.bytes)).toFixed(2)} (goal ≤ 1.2)`);
      }
      if (d1) {
        const c = get(d1, 'cadenza.parse.concurrent'), s = get(d1, 'cadenza.parse.sequential');
        if (c && s) lines.push(`${tag}: ${opts.concurrency} × parse 1m, in sequence / concurrent: ${(s.median / c.median).toFixed(2)}× (goal ≥ 4× with ≥ 8 cores; ${os.cpus().length} here)`);
        const paired = c && pairedMedian(c, (concurrent, sequence) => sequence / concurrent);
        if (paired !== undefined) {
          lines.push(`${tag}: the same, each concurrent run against the same calls in sequence right after it in the same process: ` +
            `${paired.toFixed(2)}× (median of the ratios)`);
        }
      }
      if (d50) {
        const ps = get(d50, 'cadenza.parseSync');
        if (ps) lines.push(`${tag}: parseSync 50m peak RSS above the RSS before: ${(ps.peakAboveBefore / d50.bytes).toFixed(2)}× the document (goal ≤ 4×)`);
        const st = get(d50, 'cadenza.stream');
        if (st) lines.push(`${tag}: stream 50m peak RSS above the RSS before: ${mb(st.peakAboveBefore)} MB (goal ≤ document + 64 MB = ${mb(d50.bytes + 64 * MB)} MB)`);
      }
      for (const [method, what] of [['gap', 'parse'], ['gap.raw', 'parse includeRaw']]) {
        const g = results.find((r) => r.method === method && r.version === version && r.variant === variant && r.ok);
        if (g) {
          lines.push(`${tag}: largest 1 ms timer gap during ${what} ${g.sizeName}: ${f3(g.gap.maxGapMs)} ms ` +
            `(idle ${f3(g.gap.idleMaxGapMs)} ms)${g.gap.rejected ? ', although the parse was rejected' : ''}`);
        }
      }
    }
  }
  return lines;
}

// ---------------------------------------------------------------------------

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const modulePath = opts.module || resolveModule();
  const wantedPeerMethods = opts.methods.filter((m) => METHODS[m].peer);
  const wantedPeers = [...new Set(wantedPeerMethods.map(peerPackage))];
  const installNotes = ensurePeers(opts, wantedPeers);
  const probe = await runChild({ method: 'probe', modulePath, peersDir: PEERS_DIR, peers: wantedPeers }, 60000);
  const cad = probe.cadenza || { loaded: false, error: probe.error || 'probe failed' };

  process.stderr.write(cad.loaded ? `module: ${path.relative(ROOT, modulePath) || '.'} (${cad.methods.join(', ')})\n`
    : `module not loaded (${cad.error}): its methods are skipped\n`);
  for (const n of wantedPeers) {
    const p = (probe.peers || {})[n] || { loaded: false, error: 'not probed' };
    process.stderr.write(p.loaded ? `peer ${n} ${p.version}\n` : `peer ${n} skipped: ${installNotes[n] || p.error}\n`);
  }

  // Documents.
  const docs = [];
  const addDoc = (version, variant, sizeName) => {
    const name = `${version}-${sizeName}-${variant}`;
    let d = docs.find((x) => x.name === name);
    if (!d) {
      const file = writeDocument(OUT_DIR, { version, sizeName, variant, seed: opts.seed });
      d = { name, version, variant, sizeName, bytes: fs.statSync(file).size, file };
      docs.push(d);
    }
    return d;
  };
  const benchDocs = [];
  for (const version of opts.versions) {
    for (const variant of opts.variants) {
      if (!versionsOf(variant).includes(version)) continue;
      for (const sizeName of opts.sizes) benchDocs.push(addDoc(version, variant, sizeName));
    }
  }

  const schemasMissing = fs.existsSync(path.join(opts.schemas, 'catalog.xml')) ? null : `no DDEX schemas at ${opts.schemas}`;
  const skipReason = (m) => {
    const spec = METHODS[m];
    if (spec.schemas && schemasMissing) return schemasMissing;
    if (spec.peer) {
      const p = (probe.peers || {})[peerPackage(m)];
      return p && p.loaded ? null : installNotes[peerPackage(m)] || (p ? p.error : 'not installed');
    }
    if (spec.external) {
      const v = spawnSync('xmllint', ['--version']);
      return v.error || v.status !== 0 ? 'xmllint is not installed (Debian: libxml2-utils)' : null;
    }
    if (!cad.loaded) return `module not loaded: ${cad.error}`;
    const missing = (spec.needs || []).filter((k) => !cad.methods.includes(k))
      .concat((spec.streamNeeds || []).filter((k) => !cad.streamMethods.includes(k)));
    return missing.length ? `not in the module: ${missing.join(', ')}` : null;
  };

  const results = [];
  const total = benchDocs.length * opts.methods.length;
  let done = 0;
  for (const d of benchDocs) {
    const plan = runsFor(d.bytes);
    const warmups = opts.warmups ?? plan.warmups;
    const runs = opts.runs ?? plan.runs;
    for (const method of opts.methods) {
      done++;
      const spec = METHODS[method];
      if (VALID_ONLY_METHODS.includes(method) && d.variant !== VALID && !opts.methodsNamed) continue;
      const row = {
        doc: d.name, version: d.version, variant: d.variant, sizeName: d.sizeName, bytes: d.bytes,
        method, label: spec.label.replace('{n}', String(opts.concurrency)),
        docsPerCall: spec.perCall === 'n' ? opts.concurrency : 1, runs: [], alongside: [], memory: [],
        ok: false,
      };
      results.push(row);
      const reason = skipReason(method);
      if (reason) {
        row.skipped = reason;
        continue;
      }
      process.stderr.write(`[${done}/${total}] ${docLabel(d)} ${row.label}\n`);
      for (let t = 0; t < opts.trials; t++) {
        const r = await runChild({
          method, file: d.file, version: d.version, schemas: opts.schemas, modulePath, peersDir: PEERS_DIR, warmups, runs,
          maxSeconds: opts.maxSeconds, concurrency: opts.concurrency, gcBetweenRuns: opts.gcBetweenRuns,
        }, 15 * 60 * 1000);
        if (!r.ok) {
          if (r.skipped) row.skipped = r.skipped;
          else row.error = r.error + (r.code ? ` [${r.code}]` : '');
          break;
        }
        row.runs.push(...r.runs);
        row.alongside.push(...(r.alongside || []));
        row.memory.push(r.memory);
        row.check = r.check;
        row.info = r.info;
        if (!r.peakReset) row.peakSinceStart = true;
      }
      if (!row.error && !row.skipped && row.runs.length) {
        row.ok = true;
        summarize(row, d.bytes);
      }
    }
  }

  // Responsiveness during one large `parse`, without and with the tree.
  if (opts.gapSize !== 'none') {
    for (const version of opts.versions) {
      for (const variant of opts.variants) {
        if (!versionsOf(variant).includes(version)) continue;
        for (const method of ['gap', 'gap.raw']) {
          const d = addDoc(version, variant, opts.gapSize);
          const row = {
            doc: d.name, version, variant, sizeName: d.sizeName, bytes: d.bytes, method,
            label: method === 'gap' ? 'parse: max 1 ms-timer gap' : 'parse includeRaw: max 1 ms-timer gap',
            docsPerCall: 1, runs: [], memory: [], ok: false,
          };
          results.push(row);
          const reason = skipReason('cadenza.parse');
          if (reason) {
            row.skipped = reason;
            continue;
          }
          process.stderr.write(`${docLabel(d)} timer gap during parse\n`);
          const r = await runChild({ method, file: d.file, modulePath, peersDir: PEERS_DIR }, 15 * 60 * 1000);
          if (r.ok) {
            Object.assign(row, { ok: true, runs: r.runs, memory: [r.memory], gap: r.gap });
            summarize(row, d.bytes);
          } else if (r.skipped) row.skipped = r.skipped;
          else row.error = r.error + (r.code ? ` [${r.code}]` : '');
        }
      }
    }
  }

  // One table.
  const peerCols = wantedPeerMethods.filter((n) => (probe.peers || {})[peerPackage(n)] && probe.peers[peerPackage(n)].loaded);
  const header = ['document', 'method', 'median ms', 'min', 'max', 'MB/s',
    ...peerCols.map((n) => `×${METHODS[n].short || PEERS[n].short}`), 'RSS before', 'peak RSS', 'peak-before', 'note'];
  const rows = [];
  for (const r of results) {
    const d = docs.find((x) => x.name === r.doc);
    const peerRow = METHODS[r.method] && METHODS[r.method].peer;
    const ratios = peerCols.map((n) => {
      const p = results.find((x) => x.doc === r.doc && x.method === n && x.ok);
      r.ratios = r.ratios || {};
      if (!r.ok || peerRow || r.method.startsWith('gap') || !p) return '';
      r.ratios[n] = r.mbps / p.mbps;
      return f3(r.ratios[n]);
    });
    let note = r.skipped ? `skipped: ${r.skipped}` : r.error ? `failed: ${r.error}` : '';
    if (r.ok && r.method.startsWith('gap')) {
      note = `max gap ${f3(r.gap.maxGapMs)} ms, ${r.gap.ticks} ticks (idle max ${f3(r.gap.idleMaxGapMs)} ms)` +
        (r.gap.rejected ? `; parse rejected: ${r.gap.rejected}` : '');
    }
    if (r.ok && r.info && r.info.jsonBytes) note = `JSON text ${f3(r.info.jsonBytes / MB)} MB`;
    if (r.ok && r.alongsideMedian !== undefined) {
      note = `${METHODS[r.method].alongside} right after each run: median ${f3(r.alongsideMedian)} ms`;
    }
    if (r.ok && r.peakSinceStart) note += `${note ? '; ' : ''}peak since process start`;
    if (note.length > 110) note = `${note.slice(0, 107)}...`;
    rows.push([`${docLabel(d)} (${bytesLabel(d.bytes)})`, r.label,
      f3(r.median), f3(r.min), f3(r.max), f3(r.mbps), ...ratios,
      r.ok ? mb(r.rssBefore) : '', r.ok ? mb(r.peak) : '', r.ok ? mb(r.peakAboveBefore) : '', note]);
  }
  const cpu = os.cpus();
  console.log(`\nCadenza JS benchmark: node ${process.version}, ${cpu.length} × ${cpu[0] ? cpu[0].model.trim() : 'cpu'}, ` +
    `${opts.trials} trial(s) per row, each in a fresh process.\n` +
    'MB/s of XML (the ×N rows count N documents); ×peer = MB/s over that peer\'s MB/s on the same document;\n' +
    'RSS in MB, taken around the first call of each trial process (peak = maxRSS, reset just before the call)\n');
  console.log(table(header, rows));
  const g = goals(docs, results, opts);
  if (g.length) console.log(`\nGoals\n${g.map((l) => `  ${l}`).join('\n')}`);

  if (opts.json) {
    fs.mkdirSync(path.dirname(opts.json), { recursive: true });
    fs.writeFileSync(opts.json, JSON.stringify({
      date: new Date().toISOString(),
      env: { node: process.version, platform: `${os.platform()} ${os.release()}`, cpus: cpu.length,
        cpuModel: cpu[0] && cpu[0].model.trim(), totalMemBytes: os.totalmem() },
      options: { ...opts, module: modulePath },
      module: cad,
      peers: Object.fromEntries(wantedPeers.map((n) => [n, { ...(probe.peers || {})[n], note: installNotes[n] }])),
      documents: docs.map(({ file, ...d }) => ({ ...d, file: path.relative(ROOT, file) })),
      results,
      goals: g,
    }, null, 2));
    console.log(`\nJSON written to ${path.relative(process.cwd(), opts.json) || opts.json}`);
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
