'use strict';
// Real ERN messages (DDEX's own 3.8.2, 4.2 and 4.3 samples and real deliveries) read from the
// shared corpus beside the project; skipped when it is absent. Expected values were read off the
// files by hand.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { CadenzaParser } = require('../..');

const corpus = path.join(__dirname, '..', '..', '..', 'shared', 'corpus', 'ern');
const skip = fs.existsSync(corpus) ? false : `no ERN corpus at ${corpus}`;
const parser = new CadenzaParser();

// The text of a corpus file; UTF-16 files (with a byte-order mark) are decoded by it, as the
// command-line tool does.
function read(relative) {
  const bytes = fs.readFileSync(path.join(corpus, relative));
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
  return bytes.toString('utf8');
}

const parse = (relative) => parser.parseSync(read(relative));

function files() {
  const out = [];
  for (const version of ['3.8.2', '4.2', '4.3', 'invalid']) {
    for (const name of fs.readdirSync(path.join(corpus, version)).sort()) {
      if (name.endsWith('.xml')) out.push(`${version}/${name}`);
    }
  }
  return out;
}

// The broken samples and how they fail; every other message parses.
const failures = {
  '3.8.2/invalid-not-well-formed-truncated.xml': /tag not closed/,
  '3.8.2/invalid-business-zero-sound-recordings.xml': /Missing required DDEX field: Resource\/ReferenceTitle\/TitleText/,
  '3.8.2/other-root-purge-release-message.xml': /^DDEX parsing succeeded but no releases, resources, or deals were found/,
  '4.3/invalid-default-namespace-qualified-children.xml': /Missing required DDEX field: Release\/ReleaseType/,
  'invalid/empty-file.xml': /^XML input cannot be empty/,
  'invalid/ern-prefix-unbound-no-xmlns.xml': /No DDEX ERN namespace found/,
  'invalid/fragment-not-well-formed.xml': /No DDEX ERN namespace found/,
  'invalid/unsupported-namespace-ern-113.xml': /No DDEX ERN namespace found/,
};

test('every message parses, and every broken one fails for its fault', { skip }, () => {
  let parsed = 0;
  for (const relative of files()) {
    if (failures[relative]) {
      assert.throws(() => parse(relative), (e) => e.code === 'InvalidArg' && failures[relative].test(e.message), relative);
      continue;
    }
    const result = parse(relative);
    parsed += 1;
    assert.ok(result.releases.length > 0, relative);
    assert.equal(result.releaseCount, result.releases.length, relative);
    // Each recording counts once, however many releases carry it.
    const tracks = new Set(result.releases.flatMap((r) => r.tracks.map((t) => t.trackId)));
    assert.equal(result.trackCount, tracks.size, relative);
    for (const release of result.releases) assert.equal(release.trackCount, release.tracks.length, relative);
  }
  assert.equal(parsed, 46); // the two UTF-16 files included, once decoded
});

// A track's specified keys.
const basics = ({ trackId, title, artist, duration, position, isrc }) => ({ trackId, title, artist, duration, position, isrc });

const imageResource = (id, version, format = null) => ({
  bitrate: null,
  duration_seconds: null,
  duration_string: null,
  file_format: format,
  file_size: null,
  resource_id: id,
  resource_type: 'Image',
  sample_rate: null,
  title: `Image ${version}`,
});
const pick = (object, keys) => Object.fromEntries(keys.map((k) => [k, object[k]]));
const specifiedResourceKeys = Object.keys(imageResource('A', 'V'));

test('ERN 3.8.2: a real FUGA delivery', { skip }, () => {
  const r = parse('3.8.2/fuga-real-delivery-8718857546047.xml');
  assert.equal(r.version, 'V3_8_2');
  assert.equal(r.messageDate, '2024-03-05T08:01:48+00:00');
  assert.deepEqual(r.releases.map((x) => [x.releaseId, x.releaseType, x.title, x.subtitle]), [
    ['R0', 'Single', 'All My Single', 'Single'],
    ['R1', 'Other("TrackRelease")', 'All My Single', 'Sample Credited Version 1'],
  ]);
  const single = r.releases[0];
  assert.equal(single.displayArtist, '2pec Shakur and 2FUGA'); // its DisplayArtistName
  assert.equal(single.labelName, 'Fuga Music International');
  assert.equal(single.genre, 'Electronic');
  assert.equal(single.subGenre, 'Dark Techno');
  assert.equal(single.releaseDate, '2023-10-01T00:00:00+00:00');
  // A1 and the cover A2 are listed; A1 is the track, 1:15 long (its preview is PT30S).
  assert.deepEqual(single.tracks.map(basics), [
    { trackId: 'A1', title: 'All My Single', artist: 'FUGARIAN', duration: '1:15', position: 1, isrc: 'NLRD51952976' },
  ]);
  assert.equal(r.resourceCount, 2);
  assert.equal(r.resources.A1.duration_seconds, 75);
  assert.deepEqual(pick(r.resources.A2, specifiedResourceKeys), imageResource('A2', 'V3_8_2', 'JPEG')); // its ImageCodecType
  // Six Deals per release: three for 52 territories from 2021-11-02, three for the rest of the
  // world from 2023-10-01 (R1's download Deal starts then in both).
  const d1 = '2021-11-02T00:00:00+00:00';
  const d2 = '2023-10-01T00:00:00+00:00';
  assert.deepEqual(r.deals.map((d) => [d.dealId, d.releases[0], d.startDate, d.territories.length]), [
    ['DEAL_V3_8_2_1', 'R0', d1, 52], ['DEAL_V3_8_2_2', 'R0', d1, 52], ['DEAL_V3_8_2_3', 'R0', d1, 52],
    ['DEAL_V3_8_2_4', 'R0', d2, 0], ['DEAL_V3_8_2_5', 'R0', d2, 0], ['DEAL_V3_8_2_6', 'R0', d2, 0],
    ['DEAL_V3_8_2_7', 'R1', d1, 52], ['DEAL_V3_8_2_8', 'R1', d2, 52], ['DEAL_V3_8_2_9', 'R1', d1, 52],
    ['DEAL_V3_8_2_10', 'R1', d2, 0], ['DEAL_V3_8_2_11', 'R1', d2, 0], ['DEAL_V3_8_2_12', 'R1', d2, 0],
  ]);
  assert.deepEqual(r.deals[0].usageRights.slice(0, 2), ['NonInteractiveStream', 'OnDemandStream']);
});

test('ERN 4.2: DDEX simple audio single', { skip }, () => {
  const r = parse('4.2/ddex-4-simple-audio-single.xml');
  assert.equal(r.version, 'V4_2');
  assert.equal(r.releases.length, 1);
  const release = r.releases[0];
  assert.equal(release.title, 'I Love You');
  assert.equal(release.releaseType, 'Other("UserDefined")');
  assert.equal(release.displayArtist, 'RIOPY');
  assert.equal(release.labelName, 'Warner Classics');
  assert.deepEqual(release.tracks.map(basics), [
    { trackId: 'A1', title: 'I Love You', artist: 'RIOPY', duration: '4:23', position: 1, isrc: 'GBAYC1700598' },
  ]);
  assert.equal(r.resources.A1.duration_seconds, 263.583); // PT4M23.583S; the preview is PT1M
  assert.equal(r.totalDurationSeconds, 263.583);
  assert.deepEqual(pick(r.resources.A2, specifiedResourceKeys), imageResource('A2', 'V4_2'));
  // 249 territories under three commercial models: 747 Deals of one territory each.
  assert.equal(r.deals.length, 747);
  assert.equal(r.deals[746].dealId, 'DEAL_V4_2_747');
  assert.ok(r.deals.every((d) => d.territories.length === 1 && d.releases[0] === 'R0'));
  assert.equal(r.deals[0].startDate, '2017-04-25T00:00:00+00:00');
});

test('ERN 4.3: DDEX audio album', { skip }, () => {
  const r = parse('4.3/ddex-1-audio-album.xml');
  assert.equal(r.releaseCount, 22); // the album and 21 track releases
  assert.equal(r.trackCount, 21); // the album's 21, each also carried by a track release
  assert.equal(r.totalDurationSeconds, 36 * 60 + 30);
  const album = r.releases[0];
  assert.equal(album.title, 'Yume no Hajmari');
  assert.equal(album.displayArtist, 'Saeko Shu');
  assert.equal(album.labelName, 'EMI MUSIC JAPAN INC.');
  assert.equal(album.tracks.length, 21);
  assert.deepEqual(basics(album.tracks[0]), {
    trackId: 'A1', title: 'Yume no Lullaby', artist: 'Saeko Shu', duration: '2:28', position: 1, isrc: 'JPTO09404900',
  });
  assert.deepEqual(basics(album.tracks[20]), {
    trackId: 'A21', title: 'Kitto Shiawase (NHK Minna no Uta)', artist: 'Saeko Shu', duration: '3:46', position: 21, isrc: 'JPTO09332830',
  });
  assert.equal(r.releases[1].releaseType, 'Other("TrackRelease")');
  assert.equal(r.releases[1].title, 'Yume no Lullaby'); // no title of its own: its recording's
  assert.equal(r.releases[1].displayArtist, 'Saeko Shu');
  assert.equal(r.resourceCount, 22);
  assert.deepEqual(pick(r.resources.A22, specifiedResourceKeys), imageResource('A22', 'V4_3'));
  // The track releases' subscription and download Deals stay apart; the album has its own.
  assert.deepEqual(r.deals.map((d) => [d.dealId, d.releases.length, d.commercialModel, d.usageRights]), [
    ['DEAL_V4_3_1', 21, 'SubscriptionModel', ['Other("ConditionalDownload")', 'Stream']],
    ['DEAL_V4_3_2', 21, 'PayAsYouGoModel', ['Other("PermanentDownload")', 'Other("ConditionalDownload")']],
    ['DEAL_V4_3_3', 1, 'PayAsYouGoModel', ['Other("PermanentDownload")', 'Other("ConditionalDownload")']],
  ]);
  assert.deepEqual(r.deals[0].territories, ['JP']);
});

// DDEX publishes the same cases in 4.2 and 4.3; their results differ only in the version, the
// resources' files (4.3 wraps them in a DeliveryFile and marks clips apart), how P and C lines are
// wrapped, and the long-form sample's trailer (4.3 types it a video, its format a trailer).
test('4.2 and 4.3 versions of one DDEX case give the same result', { skip }, () => {
  const collapse = (line) => line && { ...line, text: line.text.replace(/\s+/g, ' ') };
  const comparable = (result) => {
    const out = JSON.parse(JSON.stringify(result));
    for (const release of out.releases) Object.assign(release, { pLine: collapse(release.pLine), cLine: collapse(release.cLine) });
    for (const resource of Object.values(out.resources)) {
      delete resource.files;
      Object.assign(resource, { p_line: collapse(resource.p_line), c_line: collapse(resource.c_line) });
      if (resource.type === 'MusicalWorkTrailer') resource.type = 'LongFormMusicalWorkVideo';
    }
    return JSON.parse(JSON.stringify(out));
  };
  const as43 = (result) => comparable(JSON.parse(JSON.stringify(result).replaceAll('V4_2', 'V4_3')));
  for (const name of fs.readdirSync(path.join(corpus, '4.3')).filter((n) => /^ddex-\d|^ddex-variant/.test(n))) {
    if (!fs.existsSync(path.join(corpus, '4.2', name)) || name.includes('timezone-edit')) continue;
    const v42 = parse(`4.2/${name}`);
    assert.equal(v42.version, 'V4_2', name);
    assert.deepEqual(as43(v42), comparable(parse(`4.3/${name}`)), name);
  }
  assert.deepEqual(parse('4.3/ddex-8-dj-mix-timezone-edit.xml'), parse('4.3/ddex-8-dj-mix.xml'));
  assert.equal(parse('4.3/ddex-8-dj-mix.xml').messageDate, '2015-07-09T07:39:00+00:00');
});

// A copy padded past 10 MiB takes the single-pass path and reads the same.
test('both parse paths give the same result', { skip }, () => {
  for (const relative of ['3.8.2/ddex-crt14-mixed-media-bundle.xml', '4.2/ddex-variant-boxed-set.xml', '4.3/ddex-3-mixed-media.xml']) {
    const xml = read(relative);
    const padded = xml + ' '.repeat(10_485_761 - Buffer.byteLength(xml));
    assert.deepEqual(parser.parseSync(padded), parser.parseSync(xml), relative);
  }
});

// The stream's summaries need no party list; a summary counts every resource its release lists.
test('the release stream summarises the releases of a real message', { skip }, async () => {
  const summaries = [];
  for await (const release of parser.stream(read('3.8.2/ddex-crt14-audio-album-music-only.xml'))) summaries.push(release);
  assert.equal(summaries.length, 7);
  // The album lists A1 to A6 and its cover A7: seven resources, six tracks.
  assert.deepEqual(summaries[0], {
    releaseReference: 'R0', title: 'A Monkey Claw in a Velvet Glove', releaseType: 'Album', resourceCount: 7,
  });
  assert.equal(parse('3.8.2/ddex-crt14-audio-album-music-only.xml').releases[0].trackCount, 6);
});

// Where a summary shows a value, it is the one parse gives: a 3.8.2 release without a
// ReleaseType has the empty type text in both.
test('stream summaries agree with parse on every message that parses', { skip }, async () => {
  let without = 0;
  for (const relative of files()) {
    if (relative in failures) continue;
    const text = read(relative);
    const parsed = parser.parseSync(text);
    const summaries = [];
    for await (const summary of parser.stream(text)) summaries.push(summary);
    assert.deepEqual(summaries.map((s) => [s.releaseReference, s.releaseType]),
      parsed.releases.map((r) => [r.releaseId, r.releaseType]), relative);
    without += parsed.releases.filter((r) => r.releaseType === '').length;
  }
  assert.ok(without > 0, 'the corpus has 3.8.2 releases without a ReleaseType');
});
