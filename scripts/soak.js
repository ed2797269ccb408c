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

// About 10 MB: 24,000 recordings, one release listing them, non-ASCII titles.
const large = ernMessage({
  id: 'SOAK-10MB',
  resources: Array.from({ length: 24_000 }, (_, i) => ({ ref: `A${i}`, isrc: `DEA12${String(i).padStart(7, '0')}`, title: `Tïtle ${i} of the long soak`, duration: 'PT3M5S' })),
  releases: Array.from({ length: 400 }, (_, r) => ({ ref: `R${r}`, artists: ['Ärtist'], tracks: Array.from({ length: 60 }, (_, i) => `A${r * 60 + i}`) })),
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

// The first fifth warms up the allocator's per-thread arenas and the worker pool; growth is
// measured from there, and as bytes per call over the second half.
function summary(phase, rss, done, extra = {}) {
  const at = (fraction) => rss[Math.round((rss.length - 1) * fraction)];
  const base = at(0.2);
  const last = rss[rss.length - 1];
  const growth = (last - base) / base;
  const perCall = (last - at(0.5)) / (done / 2);
  console.log(JSON.stringify({ phase, calls: done, ...extra, warmRssMb: mb(base), lastRssMb: mb(last),
    peakRssMb: mb(Math.max(...rss)), growthPercent: (growth * 100).toFixed(1),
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
