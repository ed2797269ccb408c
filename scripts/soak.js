'use strict';
// Soak: many calls in one process, with the resident set size sampled at intervals, to show
// whether memory stays flat. Not part of CI (it runs for minutes).
//   node --expose-gc scripts/soak.js [--small N] [--large N] [--mixed N] [--every N]
// Three phases, each reported on its own:
//   small  N parseSync calls of small messages in one synchronous loop (default 100,000);
//   large  N parseSync calls of a 10 MB message in one synchronous loop (default 1,000);
//   mixed  N calls mixing parseSync, parse (in flight by the hundred), release streams read to
//          the end, failing documents, sanityCheck and detectVersion (default 100,000).
// The synchronous loops never yield to the event loop, as a batch script's would not. With
// --expose-gc a collection runs before each sample, so that the figures show retained memory
// rather than garbage not yet collected. A phase of 0 calls is skipped.
const { CadenzaParser } = require('..');
const { ernMessage } = require('../tests/support/ern.js');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at < 0 ? fallback : Number(process.argv[at + 1]);
}
const counts = { small: option('small', 100_000), large: option('large', 1_000), mixed: option('mixed', 100_000) };
const every = option('every', 0);

const documents = [1, 10, 100].map((n) => ernMessage({
  id: `SOAK-${n}`,
  resources: Array.from({ length: n }, (_, i) => ({ ref: `A${i}`, isrc: `DEA12000${i}`, title: `Tïtle ${i}`, duration: 'PT3M5S' })),
  releases: [{ ref: 'R1', artists: ['Ärtist'], tracks: Array.from({ length: n }, (_, i) => `A${i}`) }],
  deals: [{ ref: 'D1', releases: ['R1'] }],
}));
const broken = [documents[1].slice(0, 700), '<a>'.repeat(200), documents[0].replace('<MessageHeader>', '<MessageHeader a="1" a="2">')];

// About 10 MB: 36,000 recordings in 600 releases of 60 tracks, non-ASCII titles.
const large = ernMessage({
  id: 'SOAK-10MB',
  resources: Array.from({ length: 36_000 }, (_, i) => ({ ref: `A${i}`, isrc: `DEA12${String(i).padStart(7, '0')}`, title: `Tïtle ${i} of the long soak`, duration: 'PT3M5S' })),
  releases: Array.from({ length: 600 }, (_, r) => ({ ref: `R${r}`, artists: ['Ärtist'], tracks: Array.from({ length: 60 }, (_, i) => `A${r * 60 + i}`) })),
  deals: [{ ref: 'D1', releases: ['R1'] }],
});

const mb = (bytes) => (bytes / 1048576).toFixed(1);
function sample(phase, done, started) {
  if (globalThis.gc) globalThis.gc();
  const m = process.memoryUsage();
  const row = { phase, calls: done, rssMb: mb(m.rss), heapUsedMb: mb(m.heapUsed), externalMb: mb(m.external),
    seconds: ((Date.now() - started) / 1000).toFixed(1) };
  console.log(JSON.stringify(row));
  return m.rss;
}

// The first fifth warms up the allocator's per-thread arenas, the worker pool and the cache of
// document blocks. The resident set then moves up and down with what the pool's workers have
// freed so far, so growth compares medians: of the samples in the second quarter and in the
// last; bytes per call is the line through the samples of the second half.
function summary(phase, rss, done, extra = {}) {
  const window = (from, to) => {
    const part = rss.slice(Math.round((rss.length - 1) * from), Math.round((rss.length - 1) * to) + 1).sort((a, b) => a - b);
    return part[Math.floor(part.length / 2)];
  };
  const base = window(0.25, 0.5);
  const last = window(0.75, 1);
  const growth = (last - base) / base;
  const half = rss.slice(Math.floor(rss.length / 2));
  const mean = (xs) => xs.reduce((a, b) => a + b, 0) / xs.length;
  const xs = half.map((_, i) => i);
  const mx = mean(xs), my = mean(half);
  const slope = xs.reduce((a, x, i) => a + (x - mx) * (half[i] - my), 0) / xs.reduce((a, x) => a + (x - mx) ** 2, 0);
  const perCall = slope / (done / (rss.length - 1));
  console.log(JSON.stringify({ phase, calls: done, ...extra, secondQuarterRssMb: mb(base), lastQuarterRssMb: mb(last),
    minRssMb: mb(Math.min(...rss.slice(1))), peakRssMb: mb(Math.max(...rss)), growthPercent: (growth * 100).toFixed(1),
    secondHalfBytesPerCall: perCall.toFixed(1), flat: growth < 0.05 }));
  return growth < 0.05;
}

// parseSync in one synchronous loop: nothing yields to the event loop until it ends.
function synchronousLoop(phase, parser, total, pick, interval) {
  const started = Date.now();
  const rss = [sample(phase, 0, started)];
  for (let done = 1; done <= total; done++) {
    parser.parseSync(pick(done));
    if (done % interval === 0) rss.push(sample(phase, done, started));
  }
  return summary(phase, rss, total);
}

async function mixed(parser, total, interval) {
  const started = Date.now();
  const rss = [sample('mixed', 0, started)];
  let done = 0;
  let failures = 0;
  while (done < total) {
    const batch = [];
    for (let i = 0; i < 100 && done < total; i++, done++) {
      const pick = done % 10;
      if (pick < 4) {
        parser.parseSync(documents[done % 3], pick === 0 ? { collectStatistics: true } : undefined);
      } else if (pick < 7) {
        batch.push(parser.parse(documents[done % 3]));
      } else if (pick === 7) {
        const stream = parser.stream(documents[done % 3]);
        batch.push((async () => { while (await stream.next() !== null); })());
      } else if (pick === 8) {
        try { parser.parseSync(broken[done % broken.length]); } catch { failures++; }
      } else {
        parser.detectVersion(documents[done % 3]);
        batch.push(parser.sanityCheck(documents[done % 3]));
        batch.push(parser.parse(broken[done % broken.length]).catch(() => { failures++; }));
      }
    }
    await Promise.all(batch);
    if (done % interval === 0) rss.push(sample('mixed', done, started));
  }
  return summary('mixed', rss, done, { failures });
}

async function main() {
  const parser = new CadenzaParser();
  let flat = true;
  if (counts.small > 0) {
    flat = synchronousLoop('small', parser, counts.small, (i) => documents[i % 3], every || 5_000) && flat;
  }
  if (counts.large > 0) {
    console.log(JSON.stringify({ phase: 'large', documentMb: mb(Buffer.byteLength(large)) }));
    flat = synchronousLoop('large', parser, counts.large, () => large, every || 50) && flat;
  }
  if (counts.mixed > 0) flat = (await mixed(parser, counts.mixed, every || 5_000)) && flat;
  console.log(JSON.stringify({ flat }));
}

main().catch((error) => { console.error(error); process.exit(1); });
