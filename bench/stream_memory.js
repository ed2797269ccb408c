'use strict';
// Peak memory of parser.stream() against parser.parseSync() on one large ERN 4.3 message.
//
//   node bench/stream_memory.js [--bytes 99900000] [--releases 50000]
//
// The document is written to a temporary file once. Each mode runs in a child process that
// reads the file into a string, collects garbage, resets the kernel's peak-RSS mark
// (/proc/self/clear_refs, Linux) and then reads the document; the figures are the resident
// size just before reading and the peak (VmHWM) while reading. The document stays
// under 100,000,000 bytes, the largest that parseSync accepts.

const child = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const MB = 1024 * 1024;

function arg(name, fallback) {
  const i = process.argv.indexOf(`--${name}`);
  return i === -1 ? fallback : Number(process.argv[i + 1]);
}

// One release with three sound recordings and one deal per unit, padded with white space to
// exactly `bytes` bytes (ASCII only, so bytes and characters agree).
function buildMessage(bytes, releases) {
  const head = '<?xml version="1.0" encoding="UTF-8"?>\n' +
    '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43" MessageSchemaVersionId="ern/43">\n' +
    '<MessageHeader><MessageId>BENCH-1</MessageId>' +
    '<MessageSender><PartyId>PADPIDA0000000001</PartyId><PartyName><FullName>Bench Sender</FullName></PartyName></MessageSender>' +
    '<MessageRecipient><PartyId>PADPIDA0000000002</PartyId><PartyName><FullName>Bench Recipient</FullName></PartyName></MessageRecipient>' +
    '<MessageCreatedDateTime>2024-05-01T00:00:00Z</MessageCreatedDateTime></MessageHeader>\n';
  const tail = '</ern:NewReleaseMessage>\n';
  const resources = [];
  const list = [];
  const deals = [];
  for (let r = 0; r < releases; r++) {
    const refs = [];
    for (let t = 0; t < 3; t++) {
      const ref = `A${r * 3 + t}`;
      refs.push(`<ReleaseResourceReference>${ref}</ReleaseResourceReference>`);
      resources.push(`<SoundRecording><ResourceReference>${ref}</ResourceReference>` +
        `<SoundRecordingId><ISRC>USBEN${String(r * 3 + t).padStart(7, '0')}</ISRC></SoundRecordingId>` +
        `<Title><TitleText>Track ${t + 1} of release number ${r}</TitleText></Title>` +
        `<DisplayArtist><PartyName><FullName>Artist ${r % 997}</FullName></PartyName></DisplayArtist>` +
        `<Duration>PT${3 + t}M${(r + t) % 60}S</Duration></SoundRecording>\n`);
    }
    list.push(`<Release><ReleaseReference>R${r}</ReleaseReference>` +
      `<ReleaseId><ICPN>${String(r).padStart(13, '0')}</ICPN></ReleaseId>` +
      `<ReleaseTitle><TitleText>Release number ${r}</TitleText></ReleaseTitle>` +
      `<DisplayArtist><PartyName><FullName>Artist ${r % 997}</FullName></PartyName></DisplayArtist>` +
      `<ReleaseType>Album</ReleaseType><ReleaseResourceReferenceList>${refs.join('')}</ReleaseResourceReferenceList>` +
      '</Release>\n');
    deals.push(`<ReleaseDeal><DealReleaseReference>R${r}</DealReleaseReference><Deal><DealReference>D${r}</DealReference>` +
      '<DealTerms><TerritoryCode>Worldwide</TerritoryCode><CommercialModelType>SubscriptionModel</CommercialModelType>' +
      '<UseType>OnDemandStream</UseType><ValidityPeriod><StartDate>2024-01-01</StartDate></ValidityPeriod></DealTerms></Deal></ReleaseDeal>\n');
  }
  const body = head + `<ResourceList>\n${resources.join('')}</ResourceList>\n` +
    `<ReleaseList>\n${list.join('')}</ReleaseList>\n<DealList>\n${deals.join('')}</DealList>\n`;
  const padding = bytes - body.length - tail.length;
  if (padding < 0) throw new RangeError(`${releases} releases need ${body.length + tail.length} bytes`);
  return body + ' '.repeat(padding) + tail;
}

function status(key) {
  const line = fs.readFileSync('/proc/self/status', 'utf8').split('\n').find((l) => l.startsWith(`${key}:`));
  return Number(line.split(/\s+/)[1]) * 1024;
}

async function runMode(mode, file) {
  const { CadenzaParser } = require('..');
  const parser = new CadenzaParser();
  const xml = fs.readFileSync(file, 'latin1');  // ASCII: one byte per character in V8 too
  global.gc();
  fs.writeFileSync('/proc/self/clear_refs', '5');
  const before = status('VmRSS');
  const started = process.hrtime.bigint();
  let count = 0;
  let readingMs = null;
  if (mode === 'parseSync') {
    count = parser.parseSync(xml).releases.length;
  } else if (mode === 'stream') {
    const s = parser.stream(xml);
    while ((await s.next()) !== null) count++;
    readingMs = (await s.progress()).elapsedMs;
  }
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  // maxRSS also counts reading the file (a buffer and the string at once).
  const maxRss = process.resourceUsage().maxRSS * 1024;
  return { mode, releases: count, before, peak: status('VmHWM'), maxRss, ms, readingMs };
}

async function main() {
  if (process.env.CADENZA_MEMORY_MODE) {
    const [mode, file] = process.env.CADENZA_MEMORY_MODE.split(',');
    process.stdout.write(JSON.stringify(await runMode(mode, file)));
    return;
  }
  const bytes = arg('bytes', 99_900_000);
  const releases = arg('releases', 50_000);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-memory-'));
  const file = path.join(dir, 'message.xml');
  try {
    fs.writeFileSync(file, buildMessage(bytes, releases), 'latin1');
    console.log(`ERN 4.3 message: ${bytes} bytes, ${releases} releases (3 recordings and 1 deal each)`);
    console.log('mode        releases  RSS before  peak RSS  peak - before    maxRSS    time  (reading)');
    for (const mode of ['none', 'stream', 'parseSync']) {
      const out = child.execFileSync(process.execPath, ['--expose-gc', __filename], {
        env: { ...process.env, CADENZA_MEMORY_MODE: `${mode},${file}` },
        maxBuffer: 1 << 20,
      });
      const r = JSON.parse(out);
      const f = (n) => `${(n / MB).toFixed(0)} MiB`.padStart(10);
      console.log(`${mode.padEnd(10)} ${String(r.releases).padStart(9)} ${f(r.before)} ${f(r.peak)} ` +
        `${f(r.peak - r.before).padStart(14)} ${f(r.maxRss)} ${`${(r.ms / 1000).toFixed(2)} s`.padStart(7)}` +
        (r.readingMs === null ? '' : `  (${(r.readingMs / 1000).toFixed(2)} s)`));
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
