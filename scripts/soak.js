'use strict';
// Soak: many parses in one process, with the resident set size sampled at intervals, to show
// whether memory stays flat. Not part of CI (it runs for minutes).
//   node --expose-gc scripts/soak.js [parses=100000] [every=5000]
// Each round mixes parseSync, parse (in flight by the hundred), release streams read to the
// end, failing documents, sanityCheck and detectVersion. With --expose-gc a collection runs before each sample, so that the figures
// show retained memory rather than garbage not yet collected.
const { CadenzaParser } = require('..');
const { ernMessage } = require('../tests/support/ern.js');

const total = Number(process.argv[2] || 100_000);
const every = Number(process.argv[3] || 5_000);

const documents = [1, 10, 100].map((n) => ernMessage({
  id: `SOAK-${n}`,
  resources: Array.from({ length: n }, (_, i) => ({ ref: `A${i}`, isrc: `DEA12000${i}`, title: `Tïtle ${i}`, duration: 'PT3M5S' })),
  releases: [{ ref: 'R1', artists: ['Ärtist'], tracks: Array.from({ length: n }, (_, i) => `A${i}`) }],
  deals: [{ ref: 'D1', releases: ['R1'] }],
}));
const broken = [documents[1].slice(0, 700), '<a>'.repeat(200), documents[0].replace('<MessageHeader>', '<MessageHeader a="1" a="2">')];

const mb = (bytes) => (bytes / 1048576).toFixed(1);
function sample(done, started) {
  if (globalThis.gc) globalThis.gc();
  const m = process.memoryUsage();
  const row = { parses: done, rssMb: mb(m.rss), heapUsedMb: mb(m.heapUsed), externalMb: mb(m.external),
    seconds: ((Date.now() - started) / 1000).toFixed(1) };
  console.log(JSON.stringify(row));
  return m.rss;
}

async function main() {
  const parser = new CadenzaParser();
  const started = Date.now();
  const rss = [sample(0, started)];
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
    if (done % every === 0) rss.push(sample(done, started));
  }
  // The first fifth warms up the allocator's per-thread arenas and the worker pool; growth is
  // measured from there, and as bytes per parse over the second half.
  const at = (fraction) => rss[Math.round((rss.length - 1) * fraction)];
  const base = at(0.2);
  const last = rss[rss.length - 1];
  const growth = (last - base) / base;
  const perParse = (last - at(0.5)) / (done / 2);
  console.log(JSON.stringify({ parses: done, failures, warmRssMb: mb(base), lastRssMb: mb(last),
    peakRssMb: mb(Math.max(...rss)), growthPercent: (growth * 100).toFixed(1),
    secondHalfBytesPerParse: perParse.toFixed(1), flat: growth < 0.05 }));
}

main().catch((error) => { console.error(error); process.exit(1); });
