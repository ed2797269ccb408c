'use strict';
// Deterministic generator of DDEX ERN NewReleaseMessages for benchmarks.
//
//   const { generate } = require('./generate');
//   const xml = generate({ version: '4.3', bytes: 1 << 20, variant: 'mixed' });
//
// The same options always give the same string, byte for byte. The output is
// exactly `bytes` UTF-8 bytes long: releases are added while they fit, and the
// rest is filled with white space before the root end tag.
//
// Command line: node bench/generate.js --help (writes only the documents asked for).

const fs = require('fs');
const path = require('path');

// ascii and mixed are written for 3.8.2 and 4.3 and are what a run measures by default; valid
// (schema-valid, ASCII text) for 3.8.2, 4.2 and 4.3.
const VERSIONS = ['3.8.2', '4.3'];
const VARIANTS = ['ascii', 'mixed'];
const VALID = 'valid';

// Named sizes. 10m stays below 10,485,760 bytes, the largest document the
// parser still reads with the graph builder; 50m takes the stream path.
const SIZES = {
  '10k': 10 * 1024,
  '1m': 1024 * 1024,
  '10m': 10485000,
  '50m': 50 * 1024 * 1024,
};

// The parser refuses a document whose text holds more than 100 "&" in all;
// stay well below so that real-looking "A & B" names can still appear.
const AMPERSAND_BUDGET = 40;

const {
  MessageBase, makeRng, ASCII, Names, pad, TERRITORIES, COMMERCIAL, USES_STREAM, USES_DOWNLOAD,
} = require('./message_parts');
const { ValidMessage, VALID_VERSIONS } = require('./valid_message');

// ---------------------------------------------------------------------------
// One message under construction: the lists grow together, one release (with
// its recordings, its deal and, in 4.3, its new parties) at a time.

class Message extends MessageBase {
  constructor(version, variant, rng) {
    super(rng, new Names(rng, variant));
    this.v43 = version === '4.3';
    this.partyList = this.v43;
    this.ind = this.v43 ? '   ' : '\t';
  }

  header() {
    const root = this.v43
      ? '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43"\n' +
        '   xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"\n' +
        '   xsi:schemaLocation="http://ddex.net/xml/ern/43 http://ddex.net/xml/ern/43/release-notification.xsd"\n' +
        '   ReleaseProfileVersionId="Audio" LanguageAndScriptCode="en" AvsVersionId="4">\n'
      : '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/382"\n' +
        '\txmlns:xs="http://www.w3.org/2001/XMLSchema-instance"\n' +
        '\txs:schemaLocation="http://ddex.net/xml/ern/382 http://ddex.net/xml/ern/382/release-notification.xsd"\n' +
        '\tMessageSchemaVersionId="ern/382" LanguageAndScriptCode="en">\n';
    let s = '<?xml version="1.0" encoding="UTF-8"?>\n' + root + this.box(1, 'MessageHeader', this.headerFields());
    if (!this.v43) s += this.el(1, 'UpdateIndicator', 'OriginalMessage');
    return s;
  }

  soundRecording(t) {
    const { rng } = this;
    const i = (n) => this.i(n);
    const el = (n, name, text, attrs) => this.el(n, name, text, attrs);
    let s = `${i(2)}<SoundRecording>\n`;
    if (this.v43) {
      s += el(3, 'ResourceReference', t.ref) + el(3, 'Type', 'MusicalWorkSoundRecording') +
        `${i(3)}<SoundRecordingEdition>\n${i(4)}<ResourceId>\n` + el(5, 'ISRC', t.isrc) + `${i(4)}</ResourceId>\n` +
        `${i(4)}<PLine>\n` + el(5, 'Year', String(t.year)) + el(5, 'PLineText', `(P) ${t.year} ${t.label.name}`) +
        `${i(4)}</PLine>\n${i(4)}<TechnicalDetails>\n` + el(5, 'TechnicalResourceDetailsReference', `T${t.no}`) +
        `${i(5)}<DeliveryFile>\n` + el(6, 'Type', 'AudioFile') + `${i(6)}<File>\n` +
        el(7, 'URI', `${t.icpn}_01_${pad(t.position, 3)}.flac`) + `${i(6)}</File>\n${i(5)}</DeliveryFile>\n` +
        `${i(4)}</TechnicalDetails>\n${i(3)}</SoundRecordingEdition>\n` +
        // The parser's readers look for SoundRecordingId/ISRC and Title/TitleText.
        `${i(3)}<SoundRecordingId>\n` + el(4, 'ISRC', t.isrc) + `${i(3)}</SoundRecordingId>\n` +
        el(3, 'DisplayTitleText', t.title) +
        `${i(3)}<DisplayTitle ApplicableTerritoryCode="Worldwide" IsDefault="true">\n` +
        el(4, 'TitleText', t.title) + `${i(3)}</DisplayTitle>\n` +
        `${i(3)}<Title>\n` + el(4, 'TitleText', t.title) + `${i(3)}</Title>\n` +
        el(3, 'DisplayArtistName', t.artist.name, ' ApplicableTerritoryCode="Worldwide" IsDefault="true"') +
        `${i(3)}<DisplayArtist SequenceNumber="1">\n` + el(4, 'ArtistPartyReference', t.artist.ref) +
        el(4, 'DisplayArtistRole', 'MainArtist') + `${i(3)}</DisplayArtist>\n` +
        `${i(3)}<Contributor SequenceNumber="1">\n` + el(4, 'ContributorPartyReference', t.artist.ref) +
        el(4, 'Role', rng.pick(['Artist', 'Composer', 'Producer'])) + `${i(3)}</Contributor>\n` +
        el(3, 'Duration', t.duration) + el(3, 'CreationDate', t.created, ' IsApproximate="true"') +
        el(3, 'ParentalWarningType', rng.chance(0.9) ? 'NotExplicit' : 'Explicit') +
        el(3, 'IsInstrumental', rng.chance(0.1) ? 'true' : 'false') +
        el(3, 'LanguageOfPerformance', rng.pick(['en', 'en', 'de', 'fr', 'ja', 'es']));
    } else {
      s += el(3, 'SoundRecordingType', 'MusicalWorkSoundRecording') +
        `${i(3)}<SoundRecordingId>\n` + el(4, 'ISRC', t.isrc) + `${i(3)}</SoundRecordingId>\n` +
        el(3, 'ResourceReference', t.ref) +
        `${i(3)}<ReferenceTitle>\n` + el(4, 'TitleText', t.title) + `${i(3)}</ReferenceTitle>\n` +
        el(3, 'Duration', t.duration) +
        `${i(3)}<SoundRecordingDetailsByTerritory>\n` + el(4, 'TerritoryCode', 'Worldwide') +
        `${i(4)}<Title TitleType="DisplayTitle">\n` + el(5, 'TitleText', t.title) + `${i(4)}</Title>\n` +
        el(4, 'DisplayArtistName', t.artist.name) +
        `${i(4)}<DisplayArtist SequenceNumber="1">\n${i(5)}<PartyName>\n` + el(6, 'FullName', t.artist.name) +
        `${i(5)}</PartyName>\n` + el(5, 'ArtistRole', 'MainArtist') + `${i(4)}</DisplayArtist>\n` +
        `${i(4)}<ResourceContributor SequenceNumber="1">\n${i(5)}<PartyName>\n` +
        el(6, 'FullName', `${rng.pick(ASCII.first)} ${rng.pick(ASCII.last)}`) + `${i(5)}</PartyName>\n` +
        el(5, 'ResourceContributorRole', rng.pick(['Producer', 'Mixer', 'MasteringEngineer'])) +
        `${i(4)}</ResourceContributor>\n` + el(4, 'LabelName', t.label.name) +
        `${i(4)}<PLine>\n` + el(5, 'Year', String(t.year)) + el(5, 'PLineText', `(P) ${t.year} ${t.label.name}`) +
        `${i(4)}</PLine>\n${i(4)}<Genre>\n` + el(5, 'GenreText', t.genre[0]) + `${i(4)}</Genre>\n` +
        el(4, 'ParentalWarningType', rng.chance(0.9) ? 'NotExplicit' : 'Explicit') +
        `${i(4)}<TechnicalSoundRecordingDetails>\n` + el(5, 'TechnicalResourceDetailsReference', `T${t.no}`) +
        `${i(5)}<File>\n` + el(6, 'FileName', `${t.icpn}_01_${pad(t.position, 3)}.wav`) + `${i(5)}</File>\n` +
        `${i(4)}</TechnicalSoundRecordingDetails>\n${i(3)}</SoundRecordingDetailsByTerritory>\n`;
    }
    return s + `${i(2)}</SoundRecording>\n`;
  }

  release(r) {
    const i = (n) => this.i(n);
    const el = (n, name, text, attrs) => this.el(n, name, text, attrs);
    const refList = `${i(3)}<ReleaseResourceReferenceList>\n` +
      r.tracks.map((t) => el(4, 'ReleaseResourceReference', t.ref, this.v43 ? '' : ' ReleaseResourceType="PrimaryResource"')).join('') +
      `${i(3)}</ReleaseResourceReferenceList>\n`;
    // The parser reads ReleaseTitle/TitleText for the release's title.
    const releaseTitle = `${i(3)}<ReleaseTitle>\n` + el(4, 'TitleText', r.title) + `${i(3)}</ReleaseTitle>\n`;
    const genre = (n) => `${i(n)}<Genre${this.v43 ? ' ApplicableTerritoryCode="Worldwide"' : ''}>\n` +
      el(n + 1, 'GenreText', r.genre[0]) + (r.genre[1] ? el(n + 1, 'SubGenre', r.genre[1]) : '') + `${i(n)}</Genre>\n`;
    let s = `${i(2)}<Release${this.v43 ? '' : ' IsMainRelease="true"'}>\n`;
    if (this.v43) {
      s += el(3, 'ReleaseReference', r.ref) + el(3, 'ReleaseType', r.type) +
        `${i(3)}<ReleaseId>\n` + el(4, 'ICPN', r.icpn) + `${i(3)}</ReleaseId>\n` +
        el(3, 'DisplayTitleText', r.title) +
        `${i(3)}<DisplayTitle ApplicableTerritoryCode="Worldwide" IsDefault="true">\n` +
        el(4, 'TitleText', r.title) + `${i(3)}</DisplayTitle>\n` + releaseTitle +
        el(3, 'DisplayArtistName', r.artist.name, ' ApplicableTerritoryCode="Worldwide" IsDefault="true"') +
        `${i(3)}<DisplayArtist SequenceNumber="1">\n` + el(4, 'ArtistPartyReference', r.artist.ref) +
        el(4, 'DisplayArtistRole', 'MainArtist') + `${i(3)}</DisplayArtist>\n` +
        el(3, 'ReleaseLabelReference', r.label.ref, ' ApplicableTerritoryCode="Worldwide"') +
        `${i(3)}<PLine>\n` + el(4, 'Year', String(r.year)) + el(4, 'PLineText', `(P) ${r.year} ${r.label.name}`) +
        `${i(3)}</PLine>\n` + el(3, 'Duration', r.duration) + genre(3) +
        el(3, 'ReleaseDate', r.date, ' ApplicableTerritoryCode="Worldwide"') +
        el(3, 'ParentalWarningType', 'NotExplicit') +
        `${i(3)}<ResourceGroup>\n` + r.tracks.map((t) => `${i(4)}<ResourceGroupContentItem>\n` +
          el(5, 'SequenceNumber', String(t.position)) + el(5, 'ReleaseResourceReference', t.ref) +
          `${i(4)}</ResourceGroupContentItem>\n`).join('') + `${i(3)}</ResourceGroup>\n` + refList;
    } else {
      s += `${i(3)}<ReleaseId>\n` + el(4, 'ICPN', r.icpn, ' IsEan="true"') + `${i(3)}</ReleaseId>\n` +
        el(3, 'ReleaseReference', r.ref) +
        `${i(3)}<ReferenceTitle>\n` + el(4, 'TitleText', r.title) + `${i(3)}</ReferenceTitle>\n` + releaseTitle +
        refList + el(3, 'ReleaseType', r.type) +
        `${i(3)}<ReleaseDetailsByTerritory>\n` + el(4, 'TerritoryCode', 'Worldwide') +
        el(4, 'DisplayArtistName', r.artist.name) + el(4, 'LabelName', r.label.name) +
        `${i(4)}<Title TitleType="DisplayTitle">\n` + el(5, 'TitleText', r.title) + `${i(4)}</Title>\n` +
        `${i(4)}<DisplayArtist SequenceNumber="1">\n${i(5)}<PartyName>\n` + el(6, 'FullName', r.artist.name) +
        `${i(5)}</PartyName>\n` + el(5, 'ArtistRole', 'MainArtist') + `${i(4)}</DisplayArtist>\n` +
        `${i(4)}<ResourceGroup>\n` + r.tracks.map((t) => `${i(5)}<ResourceGroupContentItem>\n` +
          el(6, 'SequenceNumber', String(t.position)) + el(6, 'ResourceType', 'SoundRecording') +
          el(6, 'ReleaseResourceReference', t.ref, ' ReleaseResourceType="PrimaryResource"') +
          `${i(5)}</ResourceGroupContentItem>\n`).join('') + `${i(4)}</ResourceGroup>\n` +
        genre(4) + el(4, 'OriginalReleaseDate', r.date) + `${i(3)}</ReleaseDetailsByTerritory>\n` +
        el(3, 'Duration', r.duration) +
        `${i(3)}<PLine>\n` + el(4, 'Year', String(r.year)) + el(4, 'PLineText', `(P) ${r.year} ${r.label.name}`) +
        `${i(3)}</PLine>\n`;
    }
    return s + `${i(2)}</Release>\n`;
  }

  releaseDeal(r) {
    const { rng } = this;
    const i = (n) => this.i(n);
    const el = (n, name, text) => this.el(n, name, text);
    const deal = (models, uses) => {
      const no = ++r.deals;
      const territories = rng.chance(0.6) ? ['Worldwide']
        : Array.from({ length: rng.int(1, 8) }, () => rng.pick(TERRITORIES));
      const terr = territories.map((c) => el(5, 'TerritoryCode', c)).join('');
      const validity = `${i(5)}<ValidityPeriod>\n` + el(6, 'StartDate', r.date) + `${i(5)}</ValidityPeriod>\n`;
      const cm = models.map((m) => el(5, 'CommercialModelType', m)).join('');
      const terms = this.v43
        ? terr + validity + cm + uses.map((u) => el(5, 'UseType', u)).join('')
        : cm + `${i(5)}<Usage>\n` + uses.map((u) => el(6, 'UseType', u)).join('') + `${i(5)}</Usage>\n` + terr + validity;
      return `${i(3)}<Deal>\n` + el(4, 'DealReference', `${r.ref}-D${no}`) +
        `${i(4)}<DealTerms>\n${terms}${i(4)}</DealTerms>\n${i(3)}</Deal>\n`;
    };
    let s = `${i(2)}<ReleaseDeal>\n` + el(3, 'DealReleaseReference', r.ref) +
      deal(rng.chance(0.5) ? ['SubscriptionModel', 'AdvertisementSupportedModel'] : [rng.pick(COMMERCIAL)],
        [rng.pick(USES_STREAM)].concat(rng.chance(0.5) ? [rng.pick(USES_STREAM)] : []));
    if (rng.chance(0.5)) s += deal(['PayAsYouGoModel'], [rng.pick(USES_DOWNLOAD)]);
    if (!this.v43) s += el(3, 'EffectiveDate', r.date);
    return s + `${i(2)}</ReleaseDeal>\n`;
  }

  // The message's lists in document order, each as its start and end tags; a unit's parts go
  // between them under the same keys.
  lists() {
    const ind = this.ind;
    const lists = this.v43 ? { parties: [`${ind}<PartyList>\n`, `${ind}</PartyList>\n`] } : {};
    return Object.assign(lists, {
      resources: [`${ind}<ResourceList>\n`, `${ind}</ResourceList>\n`],
      release: [`${ind}<ReleaseList>\n`, `${ind}</ReleaseList>\n`],
      deal: [`${ind}<DealList>\n`, `${ind}</DealList>\n`],
    });
  }

  // One release with `trackCount` recordings, rendered but not yet kept.
  unit(trackCount) {
    const newParties = [];
    const artist = this.pickArtist(newParties);
    const label = this.pickLabel(newParties);
    const r = this.draftRelease(trackCount, { ref: `R${++this.releaseNo}`, artist, label, newParties });
    return {
      record: r,
      parties: newParties.join(''),
      resources: r.tracks.map((t) => this.soundRecording(t)).join(''),
      release: this.release(r),
      deal: this.releaseDeal(r),
    };
  }
}

/** The versions a variant is written for. */
function versionsOf(variant) {
  return variant === VALID ? VALID_VERSIONS : VERSIONS;
}

function checkOptions({ version, bytes, variant }) {
  if (!VARIANTS.includes(variant) && variant !== VALID) throw new Error(`variant must be one of ${[...VARIANTS, VALID].join(', ')}`);
  const versions = versionsOf(variant);
  if (!versions.includes(version)) throw new Error(`version must be one of ${versions.join(', ')} (variant ${variant})`);
  if (!Number.isSafeInteger(bytes) || bytes <= 0) throw new Error('bytes must be a positive integer');
}

/**
 * A NewReleaseMessage of exactly `bytes` UTF-8 bytes.
 * @param {{version: '3.8.2'|'4.2'|'4.3', bytes: number, variant?: 'ascii'|'mixed'|'valid', seed?: number|string}} options
 * (4.2 only with the valid variant)
 * @returns {string}
 */
function generate({ version, bytes, variant = 'ascii', seed = 1 }) {
  checkOptions({ version, bytes, variant });
  const rng = makeRng(`ern|${version}|${variant}|${bytes}|${seed}`);
  const msg = variant === VALID ? new ValidMessage(version, rng) : new Message(version, variant, rng);
  const head = msg.header();
  const lists = msg.lists();
  const tail = '</ern:NewReleaseMessage>\n';
  const parts = Object.fromEntries(Object.keys(lists).map((k) => [k, []]));
  let used = Buffer.byteLength(head) + Buffer.byteLength(tail);
  for (const [open, close] of Object.values(lists)) used += Buffer.byteLength(open) + Buffer.byteLength(close);

  // Singles, EPs and albums in a fixed mix; when a release no longer fits, a
  // single is tried before the lists are closed.
  let ampersands = 0;
  const releases = [];
  const tryUnit = (trackCount) => {
    const saved = msg.save();
    let unit = msg.unit(trackCount);
    let amps = unitAmpersands(unit, parts);
    if (ampersands + amps > AMPERSAND_BUDGET) {
      msg.restore(saved);
      msg.names.allowAmpersand = false;
      unit = msg.unit(trackCount);
      amps = 0;
    }
    const size = unitBytes(unit, parts);
    if (used + size > bytes) {
      msg.restore(saved);
      return false;
    }
    for (const k of Object.keys(parts)) if (unit[k]) parts[k].push(unit[k]);
    releases.push(unit.record);
    used += size;
    ampersands += amps;
    return true;
  };
  for (;;) {
    const r = rng.next();
    if (!tryUnit(r < 0.35 ? 1 : r < 0.55 ? rng.int(4, 6) : rng.int(8, 16)) && !tryUnit(1)) break;
  }
  // Then further deals (other territories, other terms) for releases already
  // listed, while they fit; the last few hundred bytes become white space.
  for (let misses = 0; releases.length > 0 && misses < 3;) {
    const deal = msg.releaseDeal(rng.pick(releases));
    const size = Buffer.byteLength(deal);
    if (used + size > bytes) {
      misses++;
      continue;
    }
    parts.deal.push(deal);
    used += size;
  }
  if (releases.length === 0) {
    throw new Error(`${bytes} bytes are too few for a NewReleaseMessage with one release (ERN ${version})`);
  }
  let body = head;
  for (const [k, [open, close]] of Object.entries(lists)) body += open + parts[k].join('') + close;
  // Fill to the exact size with white space, which every reader skips.
  const fill = bytes - used;
  body += fill > 0 ? ' '.repeat(fill - 1) + '\n' : '';
  const xml = body + tail;
  if (Buffer.byteLength(xml) !== bytes) throw new Error('internal: size mismatch');
  return xml;
}

function unitAmpersands(unit, parts) {
  let n = 0;
  for (const k of Object.keys(parts)) n += (unit[k] || '').split('&').length - 1;
  return n;
}

function unitBytes(unit, parts) {
  let n = 0;
  for (const k of Object.keys(parts)) n += Buffer.byteLength(unit[k] || '');
  return n;
}

/** Parses a size such as 10k, 1m, 10m, 50m (named) or a byte count. */
function parseSize(text) {
  if (Object.prototype.hasOwnProperty.call(SIZES, text)) return SIZES[text];
  const n = Number(text);
  if (!Number.isSafeInteger(n) || n <= 0) throw new Error(`unknown size '${text}' (use ${Object.keys(SIZES).join(', ')} or bytes)`);
  return n;
}

function fileName(version, sizeName, variant) {
  return `ern-${version}-${sizeName}-${variant}.xml`;
}

/** Writes the document to DIR (created if missing) and returns its path. */
function writeDocument(dir, { version, sizeName, variant, seed = 1 }) {
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, fileName(version, sizeName, variant));
  fs.writeFileSync(file, generate({ version, bytes: parseSize(sizeName), variant, seed }));
  return file;
}

const USAGE = `Usage: node bench/generate.js [--versions V,...] [--sizes S,...] [--variants V,...]
                              [--seed N] [--out DIR] | --all [--out DIR] | --help

Writes DIR/ern-<version>-<size>-<variant>.xml for each combination asked (DIR: bench/out).
A list left out stands for all of its values (variants: ${VARIANTS.join(', ')}), but at least one
list or --all must be given: --all writes every document of those variants
(${VERSIONS.length * Object.keys(SIZES).length * VARIANTS.length} files, about 250 MB).

  --versions  ${VERSIONS.join(', ')}; with --variants valid also 4.2 (${VALID_VERSIONS.join(', ')}), and a
              version a variant is not written for is skipped
  --sizes     ${Object.keys(SIZES).join(', ')}, or a number of bytes
  --variants  ascii (ASCII text), mixed (Latin accents, Cyrillic, Japanese, emoji),
              ${VALID} (valid for DDEX's XSD of its version, ASCII text; never by default)
  --seed N    a whole number (default 1); the same options give the same bytes
`;

/**
 * Reads the command line: { help: true } or { dir, versions, sizes, variants, seed }; throws an
 * Error that says what is wrong before anything is written.
 */
function parseCommandLine(argv, defaultDir = path.join(__dirname, 'out')) {
  const given = {};
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--help' || arg === '-h') return { help: true };
    if (arg === '--all') {
      given.all = true;
      continue;
    }
    const [name, inline] = arg.includes('=') ? [arg.slice(0, arg.indexOf('=')), arg.slice(arg.indexOf('=') + 1)] : [arg, undefined];
    if (!['--versions', '--sizes', '--variants', '--seed', '--out'].includes(name)) throw new Error(`unknown argument '${arg}'`);
    const value = inline !== undefined ? inline : argv[++i];
    if (value === undefined || value === '') throw new Error(`${name} needs a value`);
    given[name.slice(2)] = value;
  }
  if (!given.all && !given.versions && !given.sizes && !given.variants) {
    throw new Error('say what to write: --versions, --sizes or --variants, or --all for every document');
  }
  const list = (text, allowed, what) => {
    const values = text === undefined ? allowed : text.split(',');
    for (const value of values) {
      if (!allowed.includes(value)) throw new Error(`unknown ${what} '${value}' (use ${allowed.join(', ')})`);
    }
    return values;
  };
  const sizes = given.sizes === undefined ? Object.keys(SIZES) : given.sizes.split(',');
  for (const size of sizes) parseSize(size);
  const seed = given.seed === undefined ? 1 : Number(given.seed);
  if (!Number.isSafeInteger(seed)) throw new Error(`--seed needs a whole number, not '${given.seed}'`);
  const variants = given.variants === undefined ? VARIANTS : list(given.variants, [...VARIANTS, VALID], 'variant');
  return {
    dir: given.out === undefined ? defaultDir : given.out,
    versions: list(given.versions, [...new Set(variants.flatMap(versionsOf))], 'version'),
    sizes,
    variants,
    seed,
  };
}

module.exports = {
  generate, parseSize, parseCommandLine, writeDocument, fileName, versionsOf,
  SIZES, VERSIONS, VARIANTS, VALID, VALID_VERSIONS, AMPERSAND_BUDGET,
};

if (require.main === module) {
  let request;
  try {
    request = parseCommandLine(process.argv.slice(2));
  } catch (error) {
    process.stderr.write(`generate: ${error.message}\n\n${USAGE}`);
    process.exit(2);
  }
  if (request.help) {
    process.stdout.write(USAGE);
  } else {
    for (const version of request.versions) {
      for (const sizeName of request.sizes) {
        for (const variant of request.variants) {
          if (!versionsOf(variant).includes(version)) continue;
          const file = writeDocument(request.dir, { version, sizeName, variant, seed: request.seed });
          console.log(`${file}  ${fs.statSync(file).size} bytes`);
        }
      }
    }
  }
}
