'use strict';
// Building blocks of the benchmark's message generators: a seeded PRNG, pools of names and
// titles, text escaping, dates and check digits, the values a delivery picks from, and the
// base class of the messages.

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

const GENRES = [['Pop', 'Dance Pop'], ['Rock', 'Indie Rock'], ['Electronic', 'House'], ['Jazz', null],
  ['Hip-Hop', 'Trap'], ['Classical', 'Orchestral'], ['Folk', null], ['Metal', 'Progressive Metal'], ['J-Pop', null]];
const TERRITORIES = ['US', 'GB', 'DE', 'FR', 'JP', 'SE', 'NL', 'CA', 'AU', 'BR', 'ES', 'IT', 'KR', 'MX', 'PL'];
const ISRC_COUNTRIES = ['US', 'GB', 'DE', 'FR', 'JP', 'SE', 'NL', 'CA'];
const COMMERCIAL = ['SubscriptionModel', 'AdvertisementSupportedModel', 'PayAsYouGoModel'];
const USES_STREAM = ['OnDemandStream', 'NonInteractiveStream', 'Stream'];
const USES_DOWNLOAD = ['PermanentDownload', 'ConditionalDownload'];

// ---------------------------------------------------------------------------
// What every generated message shares: indentation, leaf elements, the artists and labels it
// has introduced, its counters, and the draw of a release's facts. Subclasses set `ind` and
// `partyList` (whether parties go to a PartyList, as in 4.x) and write the elements.

class MessageBase {
  constructor(rng, names) {
    this.rng = rng;
    this.names = names;
    this.resourceNo = 0;
    this.releaseNo = 0;
    this.partyNo = 0;
    this.groupNo = 0;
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

  // An element holding others: `inner` is its lines, already indented one level deeper.
  box(n, name, inner, attrs = '') {
    return `${this.i(n)}<${name}${attrs}>\n${inner}${this.i(n)}</${name}>\n`;
  }

  // The MessageHeader's thread and message ids, sender, recipient and date, as lines at depth 2.
  headerFields() {
    const { rng } = this;
    const year = rng.int(2022, 2025);
    const stamp = `${year}${pad(rng.int(1, 12), 2)}${pad(rng.int(1, 28), 2)}`;
    const party = (tag, id, name) => this.box(2, tag, this.el(3, 'PartyId', id) +
      this.box(3, 'PartyName', this.el(4, 'FullName', name)));
    return this.el(2, 'MessageThreadId', `THR${stamp}${pad(rng.int(0, 9999), 4)}`) +
      this.el(2, 'MessageId', `MSG${stamp}${pad(rng.int(0, 999999), 6)}`) +
      party('MessageSender', `PADPIDA${stamp}01${rng.pick(['U', 'X', 'Y'])}`, rng.pick(ASCII.label)) +
      party('MessageRecipient', `PADPIDA${year - 5}0101${pad(rng.int(1, 99), 2)}Z`, 'Example Streaming Service') +
      this.el(2, 'MessageCreatedDateTime',
        `${year}-${pad(rng.int(1, 12), 2)}-${pad(rng.int(1, 28), 2)}T${pad(rng.int(0, 23), 2)}:` +
        `${pad(rng.int(0, 59), 2)}:${pad(rng.int(0, 59), 2)}${rng.pick(['Z', '+00:00', '+01:00', '-04:00'])}`);
  }

  // An artist for a new release: reused three times in ten.
  // Names holding "&" are never reused, so that a release's "&" count is its own.
  pickArtist(newParties) {
    if (this.artists.length > 0 && this.rng.chance(0.3)) return this.rng.pick(this.artists);
    const a = { name: this.names.artist(), ref: `P${++this.partyNo}` };
    if (!a.name.includes('&')) this.artists.push(a);
    if (this.partyList) newParties.push(this.partyXml(a, true));
    return a;
  }

  pickLabel(newParties) {
    if (this.labels.length > 0 && this.rng.chance(0.8)) return this.rng.pick(this.labels);
    const l = { name: this.names.label(), ref: `PL${++this.partyNo}` };
    this.labels.push(l);
    if (this.partyList) newParties.push(this.partyXml(l, false));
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

  // Counters and registries, so that a release that does not fit leaves no trace.
  save() {
    return {
      counters: [this.resourceNo, this.releaseNo, this.partyNo, this.groupNo, this.isrcNo],
      artists: this.artists.length,
      labels: this.labels.length,
    };
  }

  restore(s) {
    [this.resourceNo, this.releaseNo, this.partyNo, this.groupNo, this.isrcNo] = s.counters;
    this.artists.length = s.artists;
    this.labels.length = s.labels;
  }

  // The facts of a release of `trackCount` recordings, drawn but not written. extra(t) adds a
  // message's own facts to each track once its artist is chosen.
  draftRelease(trackCount, { ref, artist, label, newParties, extra = () => {} }) {
    const { rng, names } = this;
    const year = rng.int(2015, 2025);
    const icpnBody = `${rng.int(1, 9)}${pad(rng.int(0, 99999999999), 11)}`;
    const r = {
      ref,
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
      const t = {
        no, ref: `A${no}`, position: p,
        isrc: `${country}${registrant}${pad(year % 100, 2)}${pad(++this.isrcNo % 100000, 5)}`,
        title: trackCount === 1 ? r.title : names.title(),
        artist: rng.chance(0.85) ? artist : this.pickArtist(newParties),
        label, year, icpn: r.icpn, genre: r.genre,
      };
      extra(t);
      t.duration = this.duration(seconds);
      t.created = isoDate(rng, year - 2, year);
      r.tracks.push(t);
    }
    r.duration = `PT${Math.floor(total / 60)}M${total % 60}S`;
    return r;
  }
}

module.exports = {
  MessageBase,
  makeRng, ASCII, MIXED, Names, escapeText, pad, isoDate, eanCheckDigit,
  GENRES, TERRITORIES, ISRC_COUNTRIES, COMMERCIAL, USES_STREAM, USES_DOWNLOAD,
};
