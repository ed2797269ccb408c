'use strict';
// One benchmark trial, run by bench/run.js in a fresh child process (forked
// with --expose-gc). It receives its task over IPC, reads the document, warms
// up, times the runs and sends back the figures; nothing else runs here.

const fs = require('fs');
const path = require('path');
const { createRequire } = require('module');
const { spawnSync } = require('child_process');

// Resets the process's peak RSS (VmHWM, which maxRSS reports) to the current
// RSS, so that a run's peak is its own and not the document load's. Linux only.
function resetPeak() {
  try {
    fs.writeFileSync('/proc/self/clear_refs', '5');
    return true;
  } catch {
    return false;
  }
}

const maxRss = () => process.resourceUsage().maxRSS * 1024;

function gc() {
  if (global.gc) {
    global.gc();
    global.gc();
  }
}

async function loadPeer(peersDir, name) {
  const req = createRequire(path.join(peersDir, 'package.json'));
  try {
    return req(name);
  } catch (e) {
    if (e.code !== 'ERR_REQUIRE_ESM') throw e;
    return import(req.resolve(name));
  }
}

function loadCadenza(modulePath) {
  const mod = require(modulePath);
  if (!mod || typeof mod.CadenzaParser !== 'function') throw new Error(`${modulePath} exports no CadenzaParser`);
  return mod;
}

class Skip extends Error {}

// The XSD of an ERN version and the environment that resolves its imports offline.
const XSD = { '3.8.2': 'ern/382/release-notification.xsd', 4.2: 'ern/42/release-notification.xsd', 4.3: 'ern/43/release-notification.xsd' };

function xmllintCommand(task) {
  return {
    args: ['--noout', '--nonet', '--schema', path.join(task.schemas, XSD[task.version])],
    env: { ...process.env, XML_CATALOG_FILES: path.join(task.schemas, 'catalog.xml') },
  };
}

// libxmljs2's libxml2 resolves no catalog: the XSD's import of its allowed-value sets is pointed
// at the local file before it is parsed.
function libxmljs2Schema(peer, task) {
  const file = path.join(task.schemas, XSD[task.version]);
  const dir = path.dirname(file);
  const avs = fs.readdirSync(dir).find((f) => f !== path.basename(file) && f.endsWith('.xsd'));
  const text = fs.readFileSync(file, 'utf8').replace(/(<xs:import\b[^>]*schemaLocation=")[^"]*(")/, `$1${path.join(dir, avs)}$2`);
  return peer.parseXml(text, { baseUrl: `${dir}/`, huge: true });
}

// A whole command, timed by its caller; it must succeed (a valid document validates).
function timedProcess(command, args, env = process.env) {
  const r = spawnSync(command, args, { env, stdio: ['ignore', 'ignore', 'pipe'], maxBuffer: 1 << 26 });
  if (r.error) throw r.error;
  if (r.status !== 0) throw new Error(`${path.basename(command)} exited with ${r.status}: ${String(r.stderr).slice(0, 300)}`);
  return r.status;
}

// What the whole-process row runs: load the module, read the file, validate it. The file's
// bytes go to validateSync as they are, as xmllint reads them (no decoding into a string).
const VALIDATE_SCRIPT = "const { CadenzaParser } = require(process.argv[1]); " +
  "const xml = require('fs').readFileSync(process.argv[2]); " +
  "const r = new CadenzaParser().validateSync(xml, { validationLevel: 'schema' }); process.exitCode = r.valid ? 0 : 3;";

function requireMethod(proto, name) {
  if (typeof proto[name] !== 'function') throw new Skip(`CadenzaParser has no ${name}`);
}

// Each task gives { run, async } where run() does one timed unit of work and
// returns something that shows the work was done.
async function setup(task, xml) {
  const { method } = task;
  if (method.startsWith('cadenza.') || method.startsWith('json.parse') || method.startsWith('gap') || method === 'process.validateSync') {
    const { CadenzaParser, ReleaseStream } = loadCadenza(task.modulePath);
    const parser = new CadenzaParser();
    const proto = CadenzaParser.prototype;
    const n = task.concurrency;
    switch (method) {
      case 'cadenza.parseSync':
        requireMethod(proto, 'parseSync');
        return { run: () => parser.parseSync(xml).releaseCount };
      case 'cadenza.parseSync.bytes': {
        // The document as the UTF-8 bytes a file or a socket gives; after each timed run,
        // outside its time, parseSync of the same document as a string, for pairs of figures
        // that saw the same load.
        requireMethod(proto, 'parseSync');
        const bytes = Buffer.from(xml, 'utf8');
        try {
          parser.parseSync(bytes);
        } catch (error) {
          if (error.code === 'StringExpected') throw new Skip('parseSync takes no bytes');
          throw error;
        }
        return {
          run: () => parser.parseSync(bytes).releaseCount,
          alongside: () => {
            const t0 = process.hrtime.bigint();
            parser.parseSync(xml);
            return Number(process.hrtime.bigint() - t0) / 1e6;
          },
        };
      }
      case 'cadenza.parse':
        requireMethod(proto, 'parse');
        return { async: true, run: async () => (await parser.parse(xml)).releaseCount };
      case 'cadenza.parse.concurrent':
        requireMethod(proto, 'parse');
        return {
          async: true,
          run: async () => (await Promise.all(Array.from({ length: n }, () => parser.parse(xml)))).length,
          // After each timed run, outside its time, the same calls one after the other.
          alongside: async () => {
            const t0 = process.hrtime.bigint();
            for (let i = 0; i < n; i++) await parser.parse(xml);
            return Number(process.hrtime.bigint() - t0) / 1e6;
          },
        };
      case 'cadenza.parse.sequential':
        requireMethod(proto, 'parse');
        return {
          async: true,
          run: async () => {
            let k = 0;
            for (let i = 0; i < n; i++) k += (await parser.parse(xml)).releaseCount;
            return k;
          },
        };
      case 'cadenza.stream':
        requireMethod(proto, 'stream');
        if (!ReleaseStream || typeof ReleaseStream.prototype.next !== 'function') throw new Skip('ReleaseStream has no next');
        return {
          async: true,
          run: async () => {
            const s = parser.stream(xml);
            let k = 0;
            for (let r; (r = await s.next()) !== null;) k++;
            return k;
          },
        };
      case 'cadenza.parseSync.build': {
        // The call's time less the core parse's own (statistics.parseTimeMs): copying the
        // input in, freeing the graph, reshaping, and building the JavaScript objects.
        requireMethod(proto, 'parseSync');
        const json = JSON.stringify(parser.parseSync(xml));
        let parseMs = 0;
        return {
          run: () => {
            const r = parser.parseSync(xml, { collectStatistics: true });
            if (!r.statistics || typeof r.statistics.parseTimeMs !== 'number') throw new Skip('the result has no statistics.parseTimeMs');
            parseMs = r.statistics.parseTimeMs;
            return r.releaseCount;
          },
          exclude: () => parseMs,
          // After each timed run, outside its time, JSON.parse of the same result: pairs of
          // figures that saw the same load on the machine.
          alongside: () => {
            const t0 = process.hrtime.bigint();
            JSON.parse(json);
            return Number(process.hrtime.bigint() - t0) / 1e6;
          },
        };
      }
      case 'cadenza.parseSync.schema':
        requireMethod(proto, 'parseSync');
        return {
          run: () => {
            const r = parser.parseSync(xml, { validationLevel: 'schema' });
            if (!r.validation) throw new Skip('parseSync gives no validation record (no validationLevel in this build)');
            return r.validation.valid;
          },
        };
      case 'cadenza.validateSync':
        requireMethod(proto, 'validateSync');
        return { run: () => parser.validateSync(xml, { validationLevel: 'schema' }).valid };
      case 'process.validateSync':
        requireMethod(proto, 'validateSync');
        return { run: () => timedProcess(process.execPath, ['-e', VALIDATE_SCRIPT, task.modulePath, task.file]) };
      case 'cadenza.parseSync.raw': {
        requireMethod(proto, 'parseSync');
        const json = JSON.stringify(parser.parseSync(xml, { includeRaw: true }).raw);
        return {
          run: () => parser.parseSync(xml, { includeRaw: true }).releaseCount,
          // After each timed run, outside its time, JSON.parse of the same tree's JSON text.
          alongside: () => {
            const t0 = process.hrtime.bigint();
            JSON.parse(json);
            return Number(process.hrtime.bigint() - t0) / 1e6;
          },
          info: { jsonBytes: Buffer.byteLength(json) },
        };
      }
      case 'json.parse.raw': {
        requireMethod(proto, 'parseSync');
        const json = JSON.stringify(parser.parseSync(xml, { includeRaw: true }).raw);
        return { run: () => Object.keys(JSON.parse(json)).length, info: { jsonBytes: Buffer.byteLength(json) } };
      }
      case 'json.parse': {
        requireMethod(proto, 'parseSync');
        const json = JSON.stringify(parser.parseSync(xml));
        return { run: () => JSON.parse(json).releaseCount, info: { jsonBytes: Buffer.byteLength(json) } };
      }
      case 'gap':
      case 'gap.raw':
        requireMethod(proto, 'parse');
        return { parser, options: method === 'gap.raw' ? { includeRaw: true } : undefined };
      default:
        throw new Error(`unknown method ${method}`);
    }
  }
  if (method === 'process.xmllint') {
    const { args, env } = xmllintCommand(task);
    return { run: () => timedProcess('xmllint', [...args, task.file], env) };
  }
  const peer = await loadPeer(task.peersDir, method === 'libxmljs2.validate' ? 'libxmljs2' : method);
  switch (method) {
    case 'fast-xml-parser': {
      const p = new peer.XMLParser({ ignoreAttributes: false });
      return { run: () => Object.keys(p.parse(xml)).length };
    }
    case 'saxes':
      return {
        run: () => {
          const p = new peer.SaxesParser();
          let k = 0;
          p.on('opentag', () => { k++; });
          p.on('text', () => { k++; });
          p.on('closetag', () => { k++; });
          p.write(xml).close();
          return k;
        },
      };
    case 'htmlparser2':
      return {
        run: () => {
          let k = 0;
          const p = new peer.Parser({
            onopentag() { k++; },
            ontext() { k++; },
            onclosetag() { k++; },
          }, { xmlMode: true });
          p.end(xml);
          return k;
        },
      };
    case 'libxmljs2':
      return { run: () => peer.parseXml(xml, { huge: true }).root().name() };
    case 'libxmljs2.validate': {
      // Compiled once, outside the timed runs.
      const schema = libxmljs2Schema(peer, task);
      return { run: () => peer.parseXml(xml, { huge: true }).validate(schema) };
    }
    default:
      throw new Error(`unknown method ${method}`);
  }
}

// The JS thread's responsiveness: the largest gap between the ticks of a 1 ms
// interval timer, first while idle, then during one `parse`.
async function measureGap(parser, xml, options) {
  const watch = async (work) => {
    let last = performance.now();
    let maxGap = 0;
    let ticks = 0;
    const timer = setInterval(() => {
      const now = performance.now();
      maxGap = Math.max(maxGap, now - last);
      last = now;
      ticks++;
    }, 1);
    const t0 = performance.now();
    let error = null;
    try {
      await work();
    } catch (e) {
      error = e;
    }
    const ms = performance.now() - t0;
    clearInterval(timer);
    maxGap = Math.max(maxGap, performance.now() - last);
    return { ms, maxGap, ticks, error };
  };
  const idle = await watch(() => new Promise((resolve) => setTimeout(resolve, 200)));
  gc();
  const busy = await watch(() => parser.parse(xml, options));
  // A rejected parse still did its work on the pool: the gap is kept, with the reason.
  return { ms: busy.ms, maxGapMs: busy.maxGap, ticks: busy.ticks, idleMaxGapMs: idle.maxGap,
    rejected: busy.error ? String(busy.error.message) : undefined };
}

async function runTask(task) {
  const xml = fs.readFileSync(task.file, 'utf8');
  const s = await setup(task, xml);
  if (task.method.startsWith('gap')) {
    gc();
    const rssBefore = process.memoryUsage.rss();
    const peakReset = resetPeak();
    const g = await measureGap(s.parser, xml, s.options);
    return { runs: [g.ms], memory: { rssBefore, peak: maxRss() }, gap: g, peakReset };
  }
  const once = s.async ? async () => s.run() : s.run;
  // Memory is taken from the first call of the process: later calls find the
  // memory that earlier ones freed still resident (malloc keeps it), so their
  // peaks would hide what one call needs.
  gc();
  const peakReset = resetPeak();
  const rssBefore = process.memoryUsage.rss();
  let check = await once();
  const memory = { rssBefore, peak: maxRss() };
  for (let i = 1; i < task.warmups; i++) check = await once();
  const runs = [];
  const alongside = [];
  const start = performance.now();
  // By default no forced collection between timed runs: right after one, V8
  // runs the next call several times slower (4× measured on 10 KB). Without
  // it, native peers whose documents JS frees late (libxmljs2) pay for memory
  // that piles up; --gc shows them without that.
  for (let i = 0; i < task.runs; i++) {
    if (task.gcBetweenRuns) gc();
    let ms;
    if (s.async) {
      const t0 = process.hrtime.bigint();
      check = await s.run();
      ms = Number(process.hrtime.bigint() - t0) / 1e6;
    } else {
      const t0 = process.hrtime.bigint();
      check = s.run();
      ms = Number(process.hrtime.bigint() - t0) / 1e6;
    }
    if (s.exclude) ms -= s.exclude();
    runs.push(ms);
    if (s.alongside) alongside.push(await s.alongside());
    if (performance.now() - start > task.maxSeconds * 1000) break;
  }
  return { runs, alongside, memory, check, info: s.info, peakReset };
}

async function probe(task) {
  const out = { cadenza: null, peers: {} };
  try {
    const { CadenzaParser, ReleaseStream } = loadCadenza(task.modulePath);
    const methods = Object.getOwnPropertyNames(CadenzaParser.prototype).filter((k) => k !== 'constructor');
    const streamMethods = ReleaseStream ? Object.getOwnPropertyNames(ReleaseStream.prototype) : [];
    out.cadenza = { loaded: true, methods, streamMethods };
  } catch (e) {
    out.cadenza = { loaded: false, error: String(e.message).split('\n')[0] };
  }
  for (const name of task.peers) {
    try {
      await loadPeer(task.peersDir, name);
      const pkg = JSON.parse(fs.readFileSync(path.join(task.peersDir, 'node_modules', name, 'package.json'), 'utf8'));
      out.peers[name] = { loaded: true, version: pkg.version };
    } catch (e) {
      out.peers[name] = { loaded: false, error: String(e.message).split('\n')[0] };
    }
  }
  return out;
}

process.once('message', async (task) => {
  let reply;
  try {
    reply = task.method === 'probe' ? await probe(task) : { ok: true, ...(await runTask(task)) };
  } catch (e) {
    reply = e instanceof Skip ? { ok: false, skipped: e.message }
      : { ok: false, error: String(e && e.message !== undefined ? e.message : e), code: e && e.code };
  }
  process.send(reply, () => process.exit(0));
});
