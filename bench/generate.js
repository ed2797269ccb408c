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

const VERSIONS = ['3.8.2', '4.3'];
const VARIANTS = ['ascii', 'mixed'];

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

// ---------------------------------------------------------------------------
// Seeded PRNG: sfc32, seeded through a 128-bit string hash (cyrb128).

function cyrb128(str) {
  let h1 = 1779033703, h2 = 3144134277, h3 = 1013904242, h4 = 2773480762;
  for (let i = 0; i < str.length; i++) {
    const k = str.charCodeAt(i);
    h1 = h2 ^ Math.imul(h1 ^ k, 597399067);
    h2 = h3 ^ Math.imul(h2 ^ k, 2869860233);
    h3 = h4 ^ Math.imul(h3 ^ k, 951274213);
    h4 = h1 ^ Math.imul(h4 ^ k, 2716044179);
  }
  h1 = Math.imul(h3 ^ (h1 >>> 18), 597399067);
  h2 = Math.imul(h4 ^ (h2 >>> 22), 2869860233);
  h3 = Math.imul(h1 ^ (h3 >>> 17), 951274213);
  h4 = Math.imul(h2 ^ (h4 >>> 19), 2716044179);
  return [(h1 ^ h2 ^ h3 ^ h4) >>> 0, (h2 ^ h1) >>> 0, (h3 ^ h1) >>> 0, (h4 ^ h1) >>> 0];
}

function makeRng(seedText) {
  let [a, b, c, d] = cyrb128(seedText);
  const next = () => {
    a >>>= 0; b >>>= 0; c >>>= 0; d >>>= 0;
    let t = (a + b) | 0;
    a = b ^ (b >>> 9);
    b = (c + (c << 3)) | 0;
    c = (c << 21) | (c >>> 11);
    d = (d + 1) | 0;
    t = (t + d) | 0;
    c = (c + t) | 0;
    return (t >>> 0) / 4294967296;
  };
  for (let i = 0; i < 12; i++) next();
  const rng = {
    next,
    int: (lo, hi) => lo + Math.floor(next() * (hi - lo + 1)), // inclusive
    pick: (list) => list[Math.floor(next() * list.length)],
    chance: (p) => next() < p,
  };
  return rng;
}

// ---------------------------------------------------------------------------
// Word pools. The mixed pools hold Latin accents (still one byte per char in
// V8), Cyrillic and Japanese (two-byte strings) and emoji (surrogate pairs).

const ASCII = {
  first: ['Anna', 'Ben', 'Clara', 'David', 'Ella', 'Felix', 'Grace', 'Henry', 'Iris', 'Jonas', 'Kate', 'Leo',
    'Maya', 'Noah', 'Olivia', 'Paul', 'Quinn', 'Rosa', 'Sam', 'Tara', 'Umar', 'Vera', 'Will', 'Zoe'],
  last: ['Adams', 'Baker', 'Carter', 'Dunn', 'Ellis', 'Fisher', 'Gray', 'Hughes', 'Irving', 'Jensen', 'Klein',
    'Lowe', 'Morgan', 'Nash', 'Owens', 'Parker', 'Reyes', 'Stone', 'Turner', 'Vance', 'Walsh', 'Young'],
  adj: ['Blue', 'Silent', 'Golden', 'Electric', 'Wild', 'Lonely', 'Crimson', 'Hidden', 'Broken', 'Endless',
    'Neon', 'Quiet', 'Burning', 'Frozen', 'Velvet', 'Distant', 'Bright', 'Midnight', 'Paper', 'Summer'],
  noun: ['River', 'Heart', 'Mountain', 'City', 'Dream', 'Signal', 'Garden', 'Shadow', 'Ocean', 'Fire',
    'Window', 'Highway', 'Echo', 'Horizon', 'Mirror', 'Thunder', 'Island', 'Letter', 'Engine', 'Season'],
  label: ['Northern Lights Records', 'Blue Harbor Music', 'Iron Crown Music', 'Lantern Sound', 'Red Brick Recordings',
    'Open Road Audio', 'Saltwater Records', 'Parallel Lines Music'],
  amp: ['Salt & Pepper', 'Rhythm & Blues Club', 'Smoke & Mirrors'],
};

const MIXED = {
  latinFirst: ['José', 'Zoë', 'Björn', 'Sigrún', 'Chloé', 'Jürgen', 'Inés', 'François', 'Łucja', 'Søren', 'Ana'],
  latinLast: ['Núñez', 'Ólafsdóttir', 'Müller', 'Lefèvre', 'Ångström', 'Gonçalves', 'Dvořák', 'Šimić', 'Øster'],
  latinTitle: ['Café de la Nuit', 'Señorita Azúcar', 'Fräulein Über', 'Été Indien', 'Ça Va Très Bien',
    'Mañana Será', 'Søvnløs', 'Naïve Cœur', 'Déjà Vu', 'Canção do Mar'],
  cyrArtist: ['Артём Ковалёв', 'Белые Ночи', 'Ольга Сидорова', 'Дмитрий Волков', 'Северный Ветер', 'Юлия Морозова'],
  cyrTitle: ['Звёздная Ночь', 'Последний Поезд', 'Тёплый Дождь', 'Город Огней', 'Песня о Море', 'Утро'],
  jaArtist: ['しゅうさえこ', '山田太郎', '星野ミカ', '夜明けバンド', 'サクラ・オーケストラ', '佐藤ゆい'],
  jaTitle: ['夢のララバイ', '東京の雨', '夜明けのメロディー', '風のおくりもの', 'さくら色の空', '星に願いを'],
  emoji: ['🌙', '🔥', '✨', '💜', '🎧', '🌊', '🚀', '🌸'],
  label: ['Éditions Lumière', 'Мелодия Рекордс', '東京レコード', 'Música Nueva', 'Nordlys Plader', 'Stella ✨ Music'],
};

// ---------------------------------------------------------------------------

function escapeText(s) {
  return s.replace(/[&<>]/g, (c) => (c === '&' ? '&amp;' : c === '<' ? '&lt;' : '&gt;'));
}

function pad(n, width) {
  return String(n).padStart(width, '0');
}

function isoDate(rng, fromYear, toYear) {
  return `${rng.int(fromYear, toYear)}-${pad(rng.int(1, 12), 2)}-${pad(rng.int(1, 28), 2)}`;
}

function eanCheckDigit(digits12) {
  let sum = 0;
  for (let i = 0; i < 12; i++) sum += Number(digits12[i]) * (i % 2 === 0 ? 1 : 3);
  return String((10 - (sum % 10)) % 10);
}

class Names {
  constructor(rng, variant) {
    this.rng = rng;
    this.mixed = variant === 'mixed';
    this.allowAmpersand = true;
  }

  // Script class for one name or title in the mixed variant.
  script() {
    if (!this.mixed) return 'ascii';
    const r = this.rng.next();
    return r < 0.4 ? 'ascii' : r < 0.6 ? 'latin' : r < 0.75 ? 'cyrillic' : r < 0.9 ? 'japanese' : 'emoji';
  }

  artist() {
    const { rng } = this;
    if (this.allowAmpersand && rng.chance(0.01)) return rng.pick(ASCII.amp);
    switch (this.script()) {
      case 'latin': return `${rng.pick(MIXED.latinFirst)} ${rng.pick(MIXED.latinLast)}`;
      case 'cyrillic': return rng.pick(MIXED.cyrArtist);
      case 'japanese': return rng.pick(MIXED.jaArtist);
      case 'emoji': return `${rng.pick(ASCII.adj)} ${rng.pick(MIXED.emoji)}`;
      default:
        return rng.chance(0.55)
          ? `${rng.pick(ASCII.first)} ${rng.pick(ASCII.last)}`
          : `The ${rng.pick(ASCII.adj)} ${rng.pick(ASCII.noun)}s`;
    }
  }

  title() {
    const { rng } = this;
    let t;
    switch (this.script()) {
      case 'latin': t = rng.pick(MIXED.latinTitle); break;
      case 'cyrillic': t = rng.pick(MIXED.cyrTitle); break;
      case 'japanese': t = rng.pick(MIXED.jaTitle); break;
      case 'emoji': t = `${rng.pick(ASCII.noun)} ${rng.pick(MIXED.emoji)}`; break;
      default: {
        const form = rng.int(0, 3);
        t = form === 0 ? `${rng.pick(ASCII.adj)} ${rng.pick(ASCII.noun)}`
          : form === 1 ? `${rng.pick(ASCII.noun)} of the ${rng.pick(ASCII.adj)} ${rng.pick(ASCII.noun)}`
          : form === 2 ? `Into the ${rng.pick(ASCII.noun)}`
          : `${rng.pick(ASCII.adj)} ${rng.pick(ASCII.noun)} ${rng.pick(ASCII.noun)}`;
      }
    }
    if (rng.chance(0.08)) t += rng.pick([' (Radio Edit)', ' (Live)', ' (Acoustic Version)', ' - Remastered']);
    return t;
  }

  label() {
    return this.mixed && this.rng.chance(0.5) ? this.rng.pick(MIXED.label) : this.rng.pick(ASCII.label);
  }
}

// ---------------------------------------------------------------------------
// One message under construction: the lists grow together, one release (with
// its recordings, its deal and, in 4.3, its new parties) at a time.

const GENRES = [['Pop', 'Dance Pop'], ['Rock', 'Indie Rock'], ['Electronic', 'House'], ['Jazz', null],
  ['Hip-Hop', 'Trap'], ['Classical', 'Orchestral'], ['Folk', null], ['Metal', 'Progressive Metal'], ['J-Pop', null]];
const TERRITORIES = ['US', 'GB', 'DE', 'FR', 'JP', 'SE', 'NL', 'CA', 'AU', 'BR', 'ES', 'IT', 'KR', 'MX', 'PL'];
const ISRC_COUNTRIES = ['US', 'GB', 'DE', 'FR', 'JP', 'SE', 'NL', 'CA'];
const COMMERCIAL = ['SubscriptionModel', 'AdvertisementSupportedModel', 'PayAsYouGoModel'];
const USES_STREAM = ['OnDemandStream', 'NonInteractiveStream', 'Stream'];
const USES_DOWNLOAD = ['PermanentDownload', 'ConditionalDownload'];

class Message {
  constructor(version, variant, rng) {
    this.v43 = version === '4.3';
    this.rng = rng;
    this.names = new Names(rng, variant);
    this.ind = this.v43 ? '   ' : '\t';
    this.resourceNo = 0;
    this.releaseNo = 0;
    this.partyNo = 0;
    this.isrcNo = rng.int(1000, 9000);
    this.artists = []; // { name, ref }
    this.labels = [];
  }

  i(n) {
    return this.ind.repeat(n);
  }

  // Lines of `<name>text</name>` at depth n.
  el(n, name, text, attrs = '') {
    return `${this.i(n)}<${name}${attrs}>${escapeText(text)}</${name}>\n`;
  }

  header() {
    const { rng } = this;
    const root = this.v43
      ? '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/43"\n' +
        '   xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"\n' +
        '   xsi:schemaLocation="http://ddex.net/xml/ern/43 http://ddex.net/xml/ern/43/release-notification.xsd"\n' +
        '   ReleaseProfileVersionId="Audio" LanguageAndScriptCode="en" AvsVersionId="4">\n'
      : '<ern:NewReleaseMessage xmlns:ern="http://ddex.net/xml/ern/382"\n' +
        '\txmlns:xs="http://www.w3.org/2001/XMLSchema-instance"\n' +
        '\txs:schemaLocation="http://ddex.net/xml/ern/382 http://ddex.net/xml/ern/382/release-notification.xsd"\n' +
        '\tMessageSchemaVersionId="ern/382" LanguageAndScriptCode="en">\n';
    const year = rng.int(2022, 2025);
    const stamp = `${year}${pad(rng.int(1, 12), 2)}${pad(rng.int(1, 28), 2)}`;
    const party = (tag, id, name) => `${this.i(2)}<${tag}>\n` + this.el(3, 'PartyId', id) +
      `${this.i(3)}<PartyName>\n` + this.el(4, 'FullName', name) + `${this.i(3)}</PartyName>\n${this.i(2)}</${tag}>\n`;
    let s = '<?xml version="1.0" encoding="UTF-8"?>\n' + root + `${this.i(1)}<MessageHeader>\n` +
      this.el(2, 'MessageThreadId', `THR${stamp}${pad(rng.int(0, 9999), 4)}`) +
      this.el(2, 'MessageId', `MSG${stamp}${pad(rng.int(0, 999999), 6)}`) +
      party('MessageSender', `PADPIDA${stamp}01${rng.pick(['U', 'X', 'Y'])}`, rng.pick(ASCII.label)) +
      party('MessageRecipient', `PADPIDA${year - 5}0101${pad(rng.int(1, 99), 2)}Z`, 'Example Streaming Service') +
      this.el(2, 'MessageCreatedDateTime',
        `${year}-${pad(rng.int(1, 12), 2)}-${pad(rng.int(1, 28), 2)}T${pad(rng.int(0, 23), 2)}:` +
        `${pad(rng.int(0, 59), 2)}:${pad(rng.int(0, 59), 2)}${rng.pick(['Z', '+00:00', '+01:00', '-04:00'])}`) +
      `${this.i(1)}</MessageHeader>\n`;
    if (!this.v43) s += this.el(1, 'UpdateIndicator', 'OriginalMessage');
    return s;
  }

  // An artist for a new release: reused three times in ten.
  // Names holding "&" are never reused, so that a release's "&" count is its own.
  pickArtist(newParties) {
    if (this.artists.length > 0 && this.rng.chance(0.3)) return this.rng.pick(this.artists);
    const a = { name: this.names.artist(), ref: `P${++this.partyNo}` };
    if (!a.name.includes('&')) this.artists.push(a);
    if (this.v43) newParties.push(this.partyXml(a, true));
    return a;
  }

  pickLabel(newParties) {
    if (this.labels.length > 0 && this.rng.chance(0.8)) return this.rng.pick(this.labels);
    const l = { name: this.names.label(), ref: `PL${++this.partyNo}` };
    this.labels.push(l);
    if (this.v43) newParties.push(this.partyXml(l, false));
    return l;
  }

  partyXml(p, isArtist) {
    let s = `${this.i(2)}<Party>\n` + this.el(3, 'PartyReference', p.ref) +
      `${this.i(3)}<PartyName>\n` + this.el(4, 'FullName', p.name) + `${this.i(3)}</PartyName>\n`;
    if (isArtist) {
      s += `${this.i(3)}<PartyId>\n` +
        this.el(4, 'ISNI', `0000000${pad(this.rng.int(0, 999999999), 9)}`) + `${this.i(3)}</PartyId>\n`;
    }
    return s + `${this.i(2)}</Party>\n`;
  }

  duration(seconds) {
    const m = Math.floor(seconds / 60), sec = seconds % 60;
    return this.rng.chance(0.15) ? `PT0H${m}M${pad(sec, 2)}S` : `PT${m}M${sec}S`;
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

  // Counters and registries, so that a release that does not fit leaves no trace.
  save() {
    return [this.resourceNo, this.releaseNo, this.partyNo, this.isrcNo, this.artists.length, this.labels.length];
  }

  restore(s) {
    [this.resourceNo, this.releaseNo, this.partyNo, this.isrcNo] = s;
    this.artists.length = s[4];
    this.labels.length = s[5];
  }

  // One release with `trackCount` recordings, rendered but not yet kept.
  unit(trackCount) {
    const { rng, names } = this;
    const newParties = [];
    const artist = this.pickArtist(newParties);
    const label = this.pickLabel(newParties);
    const year = rng.int(2015, 2025);
    const icpnBody = `${rng.int(1, 9)}${pad(rng.int(0, 99999999999), 11)}`;
    const r = {
      ref: `R${++this.releaseNo}`,
      type: trackCount === 1 ? 'Single' : trackCount <= 6 ? 'EP' : 'Album',
      icpn: icpnBody + eanCheckDigit(icpnBody),
      title: names.title(),
      artist, label, year,
      date: `${year}-${pad(rng.int(1, 12), 2)}-${pad(rng.int(1, 28), 2)}`,
      genre: rng.pick(GENRES),
      tracks: [],
      deals: 0,
    };
    const country = rng.pick(ISRC_COUNTRIES);
    const registrant = `${String.fromCharCode(65 + rng.int(0, 25))}${String.fromCharCode(65 + rng.int(0, 25))}${rng.int(0, 9)}`;
    let total = 0;
    for (let p = 1; p <= trackCount; p++) {
      const seconds = rng.int(95, 420);
      total += seconds;
      const no = ++this.resourceNo;
      r.tracks.push({
        no, ref: `A${no}`, position: p,
        isrc: `${country}${registrant}${pad(year % 100, 2)}${pad(++this.isrcNo % 100000, 5)}`,
        title: trackCount === 1 ? r.title : names.title(),
        artist: rng.chance(0.85) ? artist : this.pickArtist(newParties),
        label, year, icpn: r.icpn, genre: r.genre,
        duration: this.duration(seconds),
        created: isoDate(rng, year - 2, year),
      });
    }
    r.duration = `PT${Math.floor(total / 60)}M${total % 60}S`;
    return {
      record: r,
      parties: newParties.join(''),
      resources: r.tracks.map((t) => this.soundRecording(t)).join(''),
      release: this.release(r),
      deal: this.releaseDeal(r),
    };
  }
}

function checkOptions({ version, bytes, variant }) {
  if (!VERSIONS.includes(version)) throw new Error(`version must be one of ${VERSIONS.join(', ')}`);
  if (!VARIANTS.includes(variant)) throw new Error(`variant must be one of ${VARIANTS.join(', ')}`);
  if (!Number.isSafeInteger(bytes) || bytes <= 0) throw new Error('bytes must be a positive integer');
}

/**
 * A NewReleaseMessage of exactly `bytes` UTF-8 bytes.
 * @param {{version: '3.8.2'|'4.3', bytes: number, variant?: 'ascii'|'mixed', seed?: number|string}} options
 * @returns {string}
 */
function generate({ version, bytes, variant = 'ascii', seed = 1 }) {
  checkOptions({ version, bytes, variant });
  const rng = makeRng(`ern|${version}|${variant}|${bytes}|${seed}`);
  const msg = new Message(version, variant, rng);
  const ind = msg.ind;
  const head = msg.header();
  const lists = msg.v43
    ? { parties: [`${ind}<PartyList>\n`, `${ind}</PartyList>\n`] }
    : {};
  Object.assign(lists, {
    resources: [`${ind}<ResourceList>\n`, `${ind}</ResourceList>\n`],
    release: [`${ind}<ReleaseList>\n`, `${ind}</ReleaseList>\n`],
    deal: [`${ind}<DealList>\n`, `${ind}</DealList>\n`],
  });
  const tail = '</ern:NewReleaseMessage>\n';
  const parts = { parties: [], resources: [], release: [], deal: [] };
  let used = Buffer.byteLength(head) + Buffer.byteLength(tail);
  for (const [open, close] of Object.values(lists)) used += Buffer.byteLength(open) + Buffer.byteLength(close);

  // Singles, EPs and albums in a fixed mix; when a release no longer fits, a
  // single is tried before the lists are closed.
  let ampersands = 0;
  const releases = [];
  const tryUnit = (trackCount) => {
    const saved = msg.save();
    let unit = msg.unit(trackCount);
    let amps = unitAmpersands(unit);
    if (ampersands + amps > AMPERSAND_BUDGET) {
      msg.restore(saved);
      msg.names.allowAmpersand = false;
      unit = msg.unit(trackCount);
      amps = 0;
    }
    const size = unitBytes(unit);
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
  if (parts.release.length === 0) {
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

function unitAmpersands(unit) {
  let n = 0;
  for (const k of ['parties', 'resources', 'release', 'deal']) n += unit[k].split('&').length - 1;
  return n;
}

function unitBytes(unit) {
  return Buffer.byteLength(unit.parties) + Buffer.byteLength(unit.resources) +
    Buffer.byteLength(unit.release) + Buffer.byteLength(unit.deal);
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

const USAGE = `Usage: node bench/generate.js [--versions V,...] [--sizes S,...] [--variants ascii,mixed]
                              [--seed N] [--out DIR] | --all [--out DIR] | --help

Writes DIR/ern-<version>-<size>-<variant>.xml for each combination asked (DIR: bench/out).
A list left out stands for all of its values, but at least one list or --all must be given:
--all writes every document (${VERSIONS.length * Object.keys(SIZES).length * VARIANTS.length} files, about 250 MB).

  --versions  ${VERSIONS.join(', ')}
  --sizes     ${Object.keys(SIZES).join(', ')}, or a number of bytes
  --variants  ${VARIANTS.join(', ')}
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
  return {
    dir: given.out === undefined ? defaultDir : given.out,
    versions: list(given.versions, VERSIONS, 'version'),
    sizes,
    variants: list(given.variants, VARIANTS, 'variant'),
    seed,
  };
}

module.exports = { generate, parseSize, parseCommandLine, writeDocument, fileName, SIZES, VERSIONS, VARIANTS, AMPERSAND_BUDGET };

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
          const file = writeDocument(request.dir, { version, sizeName, variant, seed: request.seed });
          console.log(`${file}  ${fs.statSync(file).size} bytes`);
        }
      }
    }
  }
}
