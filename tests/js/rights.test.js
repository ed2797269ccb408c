'use strict';
// Deals one per Deal, the facts of releases, tracks and resources, and availability.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { spawnSync } = require('node:child_process');

const { CadenzaParser, availability, availabilityWindows } = require('../..');

const parser = new CadenzaParser();
const fixture = fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'y_ern382_rights_and_facts.xml'), 'utf8');
const corpus = path.join(__dirname, '..', '..', '..', 'shared', 'corpus', 'ern');
const skip = fs.existsSync(corpus) ? false : `no ERN corpus at ${corpus}`;

test('a message with every fact and deal term, key by key', () => {
  const r = parser.parseSync(fixture);
  const keys = (o) => Object.keys(o).join(' ');
  // New keys come after the specified ones.
  assert.equal(keys(r), 'messageId messageType messageDate senderName senderId recipientName recipientId version ' +
    'profile releaseCount trackCount dealCount resourceCount totalDurationSeconds releases resources deals ' +
    'messageThreadId messageControlType updateIndicator');
  assert.deepEqual([r.profile, r.messageThreadId, r.messageControlType, r.updateIndicator],
    ['CommonReleaseTypes/14/AudioAlbumMusicOnly', 'THREAD-7', 'TestMessage', 'UpdateMessage']);
  assert.equal(r.trackCount, 1); // A1, carried by the album and its track release
  assert.equal(r.totalDurationSeconds, 205.5); // PT3M25.5S

  const [album, single] = r.releases;
  assert.equal(keys(album), 'releaseId title defaultTitle subtitle displayArtist releaseType genre trackCount ' +
    'labelName tracks identifiers artists contributors pLine cLine parentalWarning releaseTypes');
  assert.equal(album.displayArtist, 'Slobodan Božinović'); // the sender's spelling, not the party name
  assert.deepEqual(album.artists, [{ name: 'Slobodan Bozinovic', roles: ['MainArtist', 'Composer'] }]);
  assert.equal(album.releaseType, 'Other("UserDefined")');
  assert.deepEqual(album.releaseTypes, ['Album', 'LiveAlbum']);
  assert.deepEqual(album.identifiers, [
    { type: 'ICPN', value: '8600000000017' },
    { type: 'GRid', value: 'A1-SRB00-0000000001-Z' },
    { type: 'CatalogNumber', value: 'JG-001', namespace: 'PADPIDA-SENDER' },
    { type: 'ProprietaryId', value: 'REL-1', namespace: 'PADPIDA-SENDER' },
  ]);
  assert.deepEqual([album.pLine, album.cLine, album.parentalWarning],
    [{ year: '2024', text: '(P) 2024 Jugoton' }, { year: '2023', text: '(C) 2023 Jugoton' }, 'Explicit']);
  assert.deepEqual(album.contributors, [{ name: 'Ana Petrović', roles: ['Producer', 'Composer'] }]);

  const [track] = album.tracks;
  assert.equal(keys(track), 'trackId title artist duration position isrc resourceReference subtitle contributors');
  assert.deepEqual(track, {
    trackId: 'A1',
    title: 'Noćna vožnja',
    artist: 'DJ Sable & Kira',
    duration: '3:25',
    position: 1,
    isrc: 'RSA012400001',
    resourceReference: 'A1',
    subtitle: 'Radio Edit',
    contributors: [{ name: 'Ana Petrović', roles: ['Producer'] }, { name: 'Ana Petrović', roles: ['Composer'] }],
  });
  // A track release without a title or artist of its own is its recording's.
  assert.deepEqual([single.title, single.subtitle, single.displayArtist], ['Noćna vožnja', 'Radio Edit', 'DJ Sable & Kira']);

  const a1 = r.resources.A1;
  assert.equal(keys(a1), 'bitrate duration_seconds duration_string file_format file_size resource_id resource_type ' +
    'sample_rate title type subtitle parental_warning p_line c_line files');
  assert.deepEqual([a1.bitrate, a1.duration_seconds, a1.file_format, a1.sample_rate, a1.type, a1.c_line],
    [1411, 205.5, 'FLAC', 44100, 'LiveRecording', null]);
  // A file's keys are missing where the message gives no value.
  assert.deepEqual(a1.files, [
    {
      technical_reference: 'T1', codec: 'FLAC', container_format: 'FLAC', bitrate: 1411, sample_rate: 44100,
      bits_per_sample: 24, channels: 2, is_preview: false, uri: 'resources/A1.flac',
      hash_sum: '0123456789abcdef0123456789abcdef', hash_algorithm: 'MD5',
    },
    { technical_reference: 'T2', codec: 'MP3', bitrate: 320, is_preview: true, uri: 'https://cdn.example/A1-preview.mp3' },
  ]);
  assert.equal(r.resources.A2.type, 'FrontCoverImage');

  const [download, gated, takedown] = r.deals;
  assert.equal(keys(download), 'dealId releases startDate endDate territories usageRights restrictions commercialModel ' +
    'excludedTerritories commercialModels useTypes validityPeriods takeDown allDealsCancelled isPreOrderDeal ' +
    'isPromotional preOrderReleaseDate preOrderPreviewDate releaseDisplayStartDate trackListingPreviewStartDate ' +
    'coverArtPreviewStartDate clipPreviewStartDate prices distributionChannels excludedDistributionChannels effectiveDate');
  const day = (d) => `2024-${d}T00:00:00+00:00`;
  assert.deepEqual(download.validityPeriods, [{ startDate: day('06-01'), endDate: day('12-31') }, { startDate: '2025-01-01T00:00:00+00:00' }]);
  assert.deepEqual([download.preOrderReleaseDate, download.preOrderPreviewDate, download.releaseDisplayStartDate,
    download.trackListingPreviewStartDate, download.coverArtPreviewStartDate, download.clipPreviewStartDate,
    download.effectiveDate], [day('05-15'), day('05-14'), day('05-10'), day('05-11'), day('05-12'), day('05-13'), day('05-01')]);
  assert.deepEqual(download.prices, [{
    priceType: 'FrontLine', wholesalePrice: '6.99', wholesaleCurrency: 'EUR', suggestedRetailPrice: '9.99', suggestedRetailCurrency: 'EUR',
  }]);
  assert.deepEqual([download.isPreOrderDeal, download.isPromotional, download.distributionChannels], [true, false, ['Example DSP']]);
  assert.deepEqual([gated.commercialModel, gated.commercialModels, gated.excludedTerritories, gated.excludedDistributionChannels],
    ['Other("UserDefined")', ['FollowGated'], ['DE'], ['PADPIDA-OTHER']]);
  assert.deepEqual([takedown.dealId, takedown.takeDown, takedown.releases], ['DEAL_V3_8_2_3', true, ['R1']]);
});

test('the same result on both paths, from parse, and in the CLI JSON', async () => {
  const result = parser.parseSync(fixture);
  const padded = fixture + ' '.repeat(10_485_761 - Buffer.byteLength(fixture));
  assert.deepEqual(parser.parseSync(padded), result);
  assert.deepEqual(await parser.parse(fixture), result);
  const file = path.join(__dirname, '..', 'fixtures', 'y_ern382_rights_and_facts.xml');
  const cli = spawnSync(process.execPath, [path.join(__dirname, '..', '..', 'bin', 'cadenza.js'), 'parse', file], { encoding: 'utf8' });
  assert.equal(cli.status, 0, cli.stderr);
  assert.deepEqual(JSON.parse(cli.stdout), JSON.parse(JSON.stringify(result)));
});

// A message shaped like a parse result, for the rules alone.
const deal = (id, fields) => ({
  dealId: id, releases: ['R1'], territories: [], excludedTerritories: [], useTypes: [], commercialModels: [],
  validityPeriods: [], takeDown: false, allDealsCancelled: false, ...fields,
});
const from = (startDate, endDate) => (endDate ? { startDate, endDate } : { startDate });
const message = {
  releases: [
    { releaseId: 'R1', tracks: [{ trackId: 'A1' }, { trackId: 'A2' }] },
    { releaseId: 'R2', tracks: [{ trackId: 'A1' }] },
    { releaseId: 'R3', tracks: [{ trackId: 'A3' }] },
  ],
  deals: [
    deal('stream-eu', { territories: ['DE', 'FR'], useTypes: ['OnDemandStream'], commercialModels: ['SubscriptionModel'],
      validityPeriods: [from('2024-01-01T00:00:00+00:00', '2024-06-30T00:00:00+00:00'), from('2024-07-01T00:00:00+00:00')] }),
    deal('download-row', { excludedTerritories: ['DE', 'FR'], useTypes: ['PermanentDownload'], commercialModels: ['PayAsYouGoModel'],
      validityPeriods: [from('2024-03-01T00:00:00+00:00')] }),
    deal('world-2025', { territories: ['Worldwide'], excludedTerritories: ['JP'], useTypes: ['OnDemandStream'],
      validityPeriods: [from('2025-01-01T00:00:00+00:00', '2025-12-31T00:00:00+00:00')] }),
    deal('takedown-fr', { territories: ['FR'], takeDown: true, validityPeriods: [from('2024-09-01T00:00:00+00:00')] }),
    deal('r2-jp', { releases: ['R2'], territories: ['JP'], validityPeriods: [from('2024-01-01T00:00:00+00:00')] }),
  ],
};

test('availability: a table of cases', () => {
  const cases = [
    // [what, query, available, deals]
    ['a listed territory during its first period', { release: 'R1', territory: 'DE', at: '2024-02-01T00:00:00Z' }, true, ['stream-eu']],
    ['an end written as a date includes that day', { release: 'R1', territory: 'DE', at: '2024-06-30T23:59:59Z' }, true, ['stream-eu']],
    ['consecutive periods leave no gap', { release: 'R1', territory: 'DE', at: '2024-07-01T00:00:00Z' }, true, ['stream-eu']],
    ['before every period', { release: 'R1', territory: 'DE', at: '2023-12-31T23:59:59Z' }, false, []],
    ['exclusions only: every other territory', { release: 'R1', territory: 'US', at: '2024-03-01T00:00:00Z' }, true, ['download-row']],
    ['exclusions only: not the excluded ones', { release: 'R1', territory: 'DE', at: '2024-03-01T00:00:00Z', useType: 'PermanentDownload' }, false, []],
    ['a use type the deal does not name', { release: 'R1', territory: 'US', at: '2024-03-01T00:00:00Z', useType: 'OnDemandStream' }, false, []],
    ['a commercial model it names', { release: 'R1', territory: 'FR', at: '2024-02-01T00:00:00Z', commercialModel: 'SubscriptionModel' }, true, ['stream-eu']],
    ['a commercial model it does not name', { release: 'R1', territory: 'FR', at: '2024-02-01T00:00:00Z', commercialModel: 'AdSupportedModel' }, false, []],
    ['Worldwide less an exclusion', { release: 'R1', territory: 'BR', at: '2025-05-01T00:00:00Z', useType: 'OnDemandStream' }, true, ['world-2025']],
    ['Worldwide, the excluded territory', { release: 'R1', territory: 'JP', at: '2025-05-01T00:00:00Z', useType: 'OnDemandStream' }, false, []],
    ['after an open-ended start, years later', { release: 'R1', territory: 'US', at: '2040-01-01T00:00:00Z' }, true, ['download-row']],
    ['a takedown in force withdraws it', { release: 'R1', territory: 'FR', at: '2024-09-01T00:00:00Z' }, false, ['stream-eu']],
    ['the takedown is not yet in force', { release: 'R1', territory: 'FR', at: '2024-08-31T23:59:59Z' }, true, ['stream-eu']],
    ['no deal: not available', { release: 'R3', territory: 'DE', at: '2024-02-01T00:00:00Z' }, false, []],
    ['an unknown release', { release: 'R9', territory: 'DE' }, false, []],
    ['a track through two releases', { track: 'A1', territory: 'JP', at: '2024-02-01T00:00:00Z' }, true, ['r2-jp']],
    ['a track of one release', { track: 'A2', territory: 'JP', at: '2024-02-01T00:00:00Z' }, false, []],
  ];
  for (const [what, query, available, deals] of cases) {
    const answer = availability(message, query);
    assert.equal(answer.available, available, what);
    assert.deepEqual(answer.deals, deals, what);
  }
  assert.deepEqual(availability(message, { release: 'R1', territory: 'FR', at: new Date('2024-10-01') }).takenDownBy, ['takedown-fr']);
  assert.deepEqual(availability(message, { track: 'A1', territory: 'DE', at: 0 }).releases, ['R1', 'R2']);
});

test('availability windows per territory', () => {
  const windows = availabilityWindows(message, { release: 'R1', useType: 'OnDemandStream' });
  assert.deepEqual(Object.keys(windows), ['DE', 'FR', 'JP', 'Worldwide']);
  // The two periods join; the 2025 Worldwide deal adds nothing in DE, the takedown cuts FR.
  assert.deepEqual(windows.DE, [{ start: '2024-01-01T00:00:00+00:00', end: null }]);
  assert.deepEqual(windows.FR, [{ start: '2024-01-01T00:00:00+00:00', end: '2024-09-01T00:00:00+00:00' }]);
  assert.deepEqual(windows.JP, []);
  assert.deepEqual(windows.Worldwide, [{ start: '2025-01-01T00:00:00+00:00', end: '2026-01-01T00:00:00+00:00' }]);
  assert.deepEqual(availabilityWindows(message, { release: 'R3', territories: ['DE'] }), { DE: [], Worldwide: [] });
});

test('availability: bad input gets a clear error and the message is left as it was', () => {
  const before = JSON.stringify(message);
  const bad = [
    [() => availability(null, { release: 'R1', territory: 'DE' }), /the first argument must be a parse result/],
    [() => availability({ releases: [] }, { release: 'R1', territory: 'DE' }), /the first argument must be a parse result/],
    [() => availability(message, null), /the query must be an object/],
    [() => availability(message, { territory: 'DE' }), /needs a release \(releaseId\) or a track/],
    [() => availability(message, { release: 'R1' }), /query.territory must be a territory code/],
    [() => availability(message, { release: 'R1', territory: 'DE', at: 'soon' }), /query.at is not a valid instant: soon/],
    [() => availability(message, { release: 'R1', territory: 'DE', at: {} }), /query.at must be a Date/],
    [() => availability(message, { release: 'R1', territory: 'DE', useType: 5 }), /query.useType must be a string/],
    [() => availabilityWindows(message, { release: 'R1', territories: 'DE' }), /query.territories must be an array/],
  ];
  for (const [call, reason] of bad) assert.throws(call, (e) => e instanceof TypeError && reason.test(e.message));
  assert.equal(JSON.stringify(message), before);
});

test('the FUGA delivery: R0 in DE from 2021-11-02, in the US only from 2023-10-01; R1 downloads from 2023-10-01', { skip }, () => {
  const m = parser.parseSync(fs.readFileSync(path.join(corpus, '3.8.2', 'fuga-real-delivery-8718857546047.xml'), 'utf8'));
  const at = (day) => `${day}T00:00:00Z`;
  const ask = (release, territory, day, useType) => availability(m, { release, territory, at: at(day), useType });
  assert.deepEqual(ask('R0', 'DE', '2021-11-02').deals, ['DEAL_V3_8_2_1', 'DEAL_V3_8_2_2', 'DEAL_V3_8_2_3']);
  assert.equal(ask('R0', 'DE', '2021-11-01').available, false);
  assert.equal(ask('R0', 'US', '2023-09-30').available, false);
  assert.deepEqual(ask('R0', 'US', '2023-10-01').deals, ['DEAL_V3_8_2_4', 'DEAL_V3_8_2_5', 'DEAL_V3_8_2_6']);
  assert.equal(ask('R1', 'DE', '2022-06-01', 'PermanentDownload').available, false);
  assert.deepEqual(ask('R1', 'DE', '2023-10-01', 'PermanentDownload').deals, ['DEAL_V3_8_2_8']);
  assert.equal(ask('R1', 'DE', '2022-06-01', 'OnDemandStream').available, true);
  const windows = availabilityWindows(m, { release: 'R0' });
  assert.equal(Object.keys(windows).length, 53); // the 52 named territories and the rest of the world
  assert.deepEqual(windows.DE, [{ start: '2021-11-02T00:00:00+00:00', end: null }]);
  assert.deepEqual(windows.Worldwide, [{ start: '2023-10-01T00:00:00+00:00', end: null }]);
  assert.deepEqual(availabilityWindows(m, { release: 'R1', useType: 'PermanentDownload' }).DE,
    [{ start: '2023-10-01T00:00:00+00:00', end: null }]);
});
