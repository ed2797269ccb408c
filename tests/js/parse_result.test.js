'use strict';
// The parse result: every value, every key in order, optional keys missing, nulls in resources.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const { CadenzaParser } = require('../..');
const { ernMessage } = require('../support/ern.js');

const fixture = fs.readFileSync(path.join(__dirname, '..', 'fixtures', 'y_full_result_ern43.xml'), 'utf8');

const resource = (id, title, seconds, text) => ({
  bitrate: null,
  duration_seconds: seconds,
  duration_string: text,
  file_format: null,
  file_size: null,
  resource_id: id,
  resource_type: 'SoundRecording',
  sample_rate: null,
  title,
  type: null,
  subtitle: null,
  parental_warning: null,
  p_line: null,
  c_line: null,
  files: [],
});

const track = (fields) => ({ ...fields, resourceReference: fields.trackId, contributors: [] });
const main = (name) => ({ name, roles: ['MainArtist'] });
// The keys a deal has after the specified ones, for a deal that states none of them.
const dealTerms = (terms) => ({
  excludedTerritories: [],
  commercialModels: [],
  useTypes: [],
  validityPeriods: [],
  takeDown: false,
  allDealsCancelled: false,
  ...terms,
  prices: [],
  distributionChannels: [],
  excludedDistributionChannels: [],
});

// Written from the fixture by hand, in the order the keys must come out.
const expected = {
  messageId: 'MSG-2024-0001',
  messageType: 'NewReleaseMessage',
  messageDate: '2024-01-15T08:30:00.500+00:00', // 10:30:00.5 at +02:00
  senderName: 'Northwind Records',
  senderId: 'PADPIDA2014120301X',
  recipientName: 'Streamly',
  recipientId: 'PADPIDA2009101501Y',
  version: 'V4_3',
  releaseCount: 2,
  trackCount: 3,
  dealCount: 2,
  resourceCount: 4,
  totalDurationSeconds: 225 + 3600.25 + 59,
  releases: [
    {
      releaseId: 'R1',
      title: 'Northern Skies',
      defaultTitle: 'Northern Skies',
      displayArtist: 'Aurora Lane, The Tides',
      releaseType: 'Album',
      trackCount: 2,
      tracks: [
        track({ trackId: 'A1', title: 'Morning Light', artist: '', duration: '3:45', position: 1, isrc: 'GBAYE2400001' }),
        track({ trackId: 'A2', title: 'Café "Noir" & Rain', artist: '', duration: '60:00', position: 2, isrc: 'GBAYE2400002' }),
      ],
      identifiers: [{ type: 'ICPN', value: '5012345678900' }],
      artists: [main('Aurora Lane'), main('The Tides')],
      contributors: [],
      releaseTypes: ['Album'],
    },
    {
      releaseId: 'R2',
      title: 'Hidden',
      defaultTitle: 'Hidden',
      displayArtist: '',
      releaseType: 'Other("ClassicalAlbum")',
      trackCount: 1,
      tracks: [track({ trackId: 'A10', title: 'Hidden Track', artist: '', duration: '0:59', position: 1 })],
      identifiers: [{ type: 'ICPN', value: '5012345678917' }],
      artists: [],
      contributors: [],
      releaseTypes: ['ClassicalAlbum'],
    },
  ],
  resources: {
    A1: resource('A1', 'Morning Light', 225, '3:45'),
    A10: resource('A10', 'Hidden Track', 59, '0:59'),
    A2: resource('A2', 'Café "Noir" & Rain', 3600.25, '60:00'),
    B: resource('B', 'Bonus Without Duration', null, null),
  },
  deals: [
    {
      dealId: 'D1',
      releases: ['R1'],
      startDate: '2024-02-01T00:00:00+00:00',
      endDate: '2025-02-01T00:00:00.123456+00:00',
      territories: ['GB', 'IE'],
      usageRights: ['OnDemandStream', 'Other("PermanentDownload")'],
      restrictions: [],
      commercialModel: 'SubscriptionModel',
      ...dealTerms({
        commercialModels: ['SubscriptionModel', 'AdSupportedModel'],
        useTypes: ['OnDemandStream', 'PermanentDownload'],
        validityPeriods: [{ startDate: '2024-02-01T00:00:00+00:00', endDate: '2025-02-01T00:00:00.123456+00:00' }],
      }),
    },
    {
      dealId: 'D2',
      releases: ['R2'],
      startDate: '2024-03-01T12:00:00.123456789+00:00',
      territories: [],
      usageRights: [],
      restrictions: [],
      commercialModel: '',
      ...dealTerms({ validityPeriods: [{ startDate: '2024-03-01T12:00:00.123456789+00:00' }] }),
    },
  ],
};

const fidelityDefaults = {
  fidelityLevel: 'balanced',
  canonicalizationAlgorithm: 'db_c14n',
  commentsPreserved: false,
  extensionsPreserved: true,
  processingInstructionsPreserved: false,
  attributeOrderPreserved: true,
  namespacePrefixesPreserved: true,
};

// Same keys in the same order at every level, plain data properties, Object/Array prototypes.
function assertShape(actual, wanted, where = 'result') {
  if (wanted === null || typeof wanted !== 'object') return;
  if (Array.isArray(wanted)) {
    assert.ok(Array.isArray(actual), `${where} is an array`);
    assert.equal(Object.getPrototypeOf(actual), Array.prototype, `${where} prototype`);
    wanted.forEach((w, i) => assertShape(actual[i], w, `${where}[${i}]`));
    return;
  }
  assert.equal(Object.getPrototypeOf(actual), Object.prototype, `${where} prototype`);
  assert.deepEqual(Object.keys(actual), Object.keys(wanted), `${where} keys`);
  for (const key of Object.keys(wanted)) {
    const d = Object.getOwnPropertyDescriptor(actual, key);
    assert.ok('value' in d && d.writable && d.enumerable && d.configurable, `${where}.${key} is a data property`);
    assertShape(actual[key], wanted[key], `${where}.${key}`);
  }
}

function assertResult(actual, wanted) {
  assert.deepStrictEqual(actual, wanted);
  assertShape(actual, wanted);
}

test('a complete message, value by value and key by key', () => {
  const parser = new CadenzaParser();
  for (const none of [[], [undefined], [null]]) {
    assertResult(parser.parseSync(fixture, ...none), expected);
  }
});

test('parse resolves to the same object as parseSync', async () => {
  const parser = new CadenzaParser();
  assertResult(await parser.parse(fixture), expected);
  assertResult(await parser.parse(fixture, {}), { ...expected, fidelityInfo: fidelityDefaults });
});

test('optional keys are missing, not undefined', () => {
  const result = new CadenzaParser().parseSync(fixture);
  const [r1, r2] = result.releases;
  for (const key of ['profile', 'statistics', 'fidelityInfo']) assert.ok(!(key in result), key);
  for (const key of ['subtitle', 'genre', 'subGenre', 'discCount', 'releaseDate', 'originalReleaseDate', 'labelName']) {
    assert.ok(!(key in r1), key);
  }
  for (const track of [...r1.tracks, ...r2.tracks]) {
    assert.ok('position' in track && 'resourceReference' in track);
    assert.ok(!('discNumber' in track) && !('subtitle' in track));
  }
  assert.ok(!('isrc' in r2.tracks[0]));
  assert.ok(!('endDate' in result.deals[1]));
  assert.ok(!JSON.stringify(r1).includes('subtitle'));
});

test('dates are UTC with +00:00 and 0, 3, 6 or 9 fraction digits', () => {
  const result = new CadenzaParser().parseSync(fixture);
  const dates = [result.messageDate, result.deals[0].startDate, result.deals[0].endDate, result.deals[1].startDate];
  assert.deepEqual(dates.map((d) => (d.match(/\.(\d+)\+00:00$/) || [, ''])[1].length), [3, 0, 6, 9]);
  for (const d of dates) assert.match(d, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00$/);
});

test('fidelityInfo follows the options; statistics only on request', () => {
  const parser = new CadenzaParser();
  assert.deepEqual(parser.parseSync(fixture, {}).fidelityInfo, fidelityDefaults);
  assert.ok(!('statistics' in parser.parseSync(fixture, {})));
  assert.ok(!('statistics' in parser.parseSync(fixture, { collectStatistics: false })));
  const options = {
    fidelityLevel: 'perfect',
    canonicalization: 'none',
    preserveComments: true,
    preserveExtensions: false,
    preserveProcessingInstructions: true,
    preserveAttributeOrder: false,
    preserveNamespacePrefixes: false,
  };
  const info = parser.parseSync(fixture, options).fidelityInfo;
  assert.deepEqual(Object.keys(info), Object.keys(fidelityDefaults));
  assert.deepEqual(info, {
    fidelityLevel: 'perfect',
    canonicalizationAlgorithm: 'none',
    commentsPreserved: true,
    extensionsPreserved: false,
    processingInstructionsPreserved: true,
    attributeOrderPreserved: false,
    namespacePrefixesPreserved: false,
  });
  // The number 5 reads like an empty object.
  assert.deepEqual(parser.parseSync(fixture, 5).fidelityInfo, fidelityDefaults);
});

test('statistics are measured', () => {
  const parser = new CadenzaParser();
  const stats = parser.parseSync(fixture, { collectStatistics: true }).statistics;
  assert.deepEqual(Object.keys(stats), ['parseTimeMs', 'memoryUsedBytes', 'elementCount', 'attributeCount',
    'commentCount', 'extensionCount', 'namespaceCount', 'fileSizeBytes']);
  const bytes = Buffer.byteLength(fixture);
  assert.equal(stats.fileSizeBytes, bytes);
  assert.equal(stats.elementCount, fixture.match(/<[A-Za-z_]/g).length);
  assert.equal(stats.attributeCount, 4); // two xmlns declarations and two attributes on the root
  assert.equal(stats.namespaceCount, 2);
  assert.equal(stats.commentCount, 1);
  assert.equal(stats.extensionCount, 0);
  assert.ok(Number.isFinite(stats.parseTimeMs) && stats.parseTimeMs >= 0);
  assert.ok(stats.memoryUsedBytes > bytes, 'the document and the result it held');

  // Elements of another prefix than the root's are extensions; comments and namespaces add up.
  const extended = fixture.replace('<MessageId>',
    '<p:Note xmlns:p="http://example.com/partner"><p:Text>x</p:Text></p:Note><!--b--><!--c--><MessageId>');
  const more = parser.parseSync(extended, { collectStatistics: true }).statistics;
  assert.equal(more.extensionCount, 2);
  assert.equal(more.elementCount, stats.elementCount + 2);
  assert.equal(more.namespaceCount, 3);
  assert.equal(more.attributeCount, 5);
  assert.equal(more.commentCount, 3);
});

test('resource references are ordinary own keys, in byte order after integer-like ones', () => {
  const refs = ['toString', '__proto__', 'B', '10', 'constructor', '2', 'hasOwnProperty', 'b'];
  const xml = ernMessage({
    resources: refs.map((ref) => ({ ref, title: `T ${ref}`, duration: 'PT1S' })),
    releases: [{ ref: 'R1', tracks: ['__proto__', 'constructor'] }],
  });
  for (const result of [new CadenzaParser().parseSync(xml)]) {
    const { resources } = result;
    assert.equal(Object.getPrototypeOf(resources), Object.prototype);
    // JavaScript lists integer-like keys first, in numeric order; the rest keep byte order.
    assert.deepEqual(Object.keys(resources), ['2', '10', 'B', '__proto__', 'b', 'constructor', 'hasOwnProperty', 'toString']);
    for (const ref of refs) {
      assert.ok(Object.hasOwn(resources, ref), ref);
      assert.equal(resources[ref].resource_id, ref);
      assert.equal(Object.getPrototypeOf(resources[ref]), Object.prototype);
    }
    assert.equal(typeof resources.hasOwnProperty, 'object');
    assert.deepEqual(result.releases[0].tracks.map((t) => [t.trackId, t.title]), [['__proto__', 'T __proto__'], ['constructor', 'T constructor']]);
    assert.equal(Object.getPrototypeOf(result), Object.prototype);
  }
});

test('a setter on Object.prototype never runs for a resource key', async () => {
  const refs = ['B', '10', 'A-1'];
  const xml = ernMessage({
    resources: refs.map((ref) => ({ ref, title: `T ${ref}`, duration: 'PT1S' })),
    releases: [{ ref: 'R1', tracks: ['B'] }],
  });
  const calls = [];
  for (const ref of refs) {
    Object.defineProperty(Object.prototype, ref, { set() { calls.push(ref); }, configurable: true });
  }
  try {
    const parser = new CadenzaParser();
    for (const { resources } of [parser.parseSync(xml), await parser.parse(xml)]) {
      assert.deepEqual(Object.keys(resources), ['10', 'A-1', 'B']);
      for (const ref of refs) assert.equal(Object.getOwnPropertyDescriptor(resources, ref).value.title, `T ${ref}`);
      assert.equal(Object.getPrototypeOf(resources), Object.prototype);
    }
  } finally {
    for (const ref of refs) delete Object.prototype[ref];
  }
  assert.deepEqual(calls, []);
});

test('resource keys in byte order, not by character or locale', () => {
  // The RESOURCE- pair shares its first eight bytes, which the sort compares as one number.
  const refs = ['R2', 'a1', 'RESOURCE-9', 'R10', 'A1', 'RESOURCE-10', 'É', 'Z', 'é', '\u{1F600}', '\uFFFD'];
  const xml = ernMessage({ resources: refs.map((ref) => ({ ref, duration: 'PT1S' })), releases: [{ ref: 'R', tracks: ['A1'] }] });
  const keys = Object.keys(new CadenzaParser().parseSync(xml).resources);
  // UTF-8 byte order: U+FFFD (EF BF BD) sorts before U+1F600 (F0 ...), unlike UTF-16 order.
  assert.deepEqual(keys, ['A1', 'R10', 'R2', 'RESOURCE-10', 'RESOURCE-9', 'Z', 'a1', 'É', 'é', '\uFFFD', '\u{1F600}']);
});

test('texts come out exactly: escapes, line breaks, non-ASCII, every length', () => {
  const long = 'Tab\there "quoted" back\\slash line\u2028sep CR\rLF\nend é 日本 \u{1F3B5}';
  const titles = [long];
  // Around the length at which texts travel apart, with characters of 1 to 4 UTF-8 bytes.
  const chars = Array.from('aé日\u{1F3B5}'.repeat(4));
  for (let n = 1; n <= 16; n++) titles.push(chars.slice(0, n).join(''), 'x'.repeat(n));
  // Each character that JSON escapes at each place of an eight-byte word of a long text (not
  // first where it is whitespace, which the reader trims).
  for (const special of ['"', '\\', '\t', '\n', '\r']) {
    for (let at = special.trim() ? 0 : 1; at < 16; at++) titles.push('x'.repeat(at) + special + 'é\u007f'.repeat(10));
  }
  const xml = ernMessage({
    resources: titles.map((title, i) => ({ ref: `A${i}`, title: `T${i}`, duration: 'PT1S' })),
    releases: titles.map((title, i) => ({ ref: `R${i}`, title: `TITLE${i}.`, tracks: [`A${i}`] })),
  }).replace(/TITLE(\d+)\./g, (m, i) => titles[i].replace(/\r/g, '&#13;'));
  const result = new CadenzaParser().parseSync(xml);
  assert.deepEqual(result.releases.map((r) => r.title), titles);
  assert.deepEqual(result.releases.map((r) => r.defaultTitle), titles);
});

test('texts that recur, near and far apart and in any order, come out as written', async () => {
  // 3,000 long titles, each a recording's and its track's; release titles and display artists
  // repeat some of them and each other, and near-twins differ in one character.
  const title = (i) => `A title long enough ${i}${i % 7 === 0 ? 'é' : ''}`;
  const n = 3000;
  const order = Array.from({ length: n }, (_, i) => (i * 1237) % n);
  const resources = order.map((i) => ({ ref: `A${i}`, title: title(i), duration: 'PT1S' }));
  const releases = Array.from({ length: n / 10 }, (_, r) => ({
    ref: `R${r}`,
    title: title((r * 31) % n),
    artists: [r % 2 ? title(r) : `Artist of the catalogue ${r % 5}`],
    tracks: Array.from({ length: 10 }, (_, t) => `A${r * 10 + t}`),
  }));
  const xml = ernMessage({ resources, releases });
  const parser = new CadenzaParser();
  for (const result of [parser.parseSync(xml), await parser.parse(xml)]) {
    result.releases.forEach((release, r) => {
      assert.equal(release.title, title((r * 31) % n));
      assert.equal(release.displayArtist, r % 2 ? title(r) : `Artist of the catalogue ${r % 5}`);
      assert.deepEqual(release.tracks.map((t) => t.title), releases[r].tracks.map((ref) => title(+ref.slice(1))));
    });
    for (let i = 0; i < n; i++) assert.equal(result.resources[`A${i}`].title, title(i));
  }
});

test('many different resource key lists give the same objects as ever', () => {
  const parser = new CadenzaParser();
  for (let i = 0; i < 700; i++) {
    const refs = [`K${i}a`, `K${i}b`];
    const result = parser.parseSync(ernMessage({ resources: refs.map((ref) => ({ ref, duration: 'PT2S' })) }));
    assert.deepEqual(Object.keys(result.resources), refs);
    assertResult(result.resources, Object.fromEntries(refs.map((r) => [r, resource(r, `Title ${r}`, 2, '0:02')])));
  }
});
