'use strict';
// The benchmark's message generator: same input, same bytes; exact sizes;
// well-formed XML that holds what the parser needs to accept it.

const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { generate, parseSize, parseCommandLine, AMPERSAND_BUDGET, VALID_VERSIONS } = require('../../bench/generate');
const { gridCheckCharacter } = require('../../bench/valid_message');
const xmllint = require('../support/xmllint');

const GRAPH_BUILDER_MAX_BYTES = 10485760;

// A small well-formedness check: tags nest and match, attribute values are
// quoted, text holds no "<" and only predefined or numeric references.
function checkWellFormed(xml) {
  const token = /<\?xml[^?]*\?>|<!--[\s\S]*?-->|<(\/?)([A-Za-z_][\w.:-]*)((?:\s+[A-Za-z_][\w.:-]*="[^"<&]*")*)\s*(\/?)>|([^<]+)/y;
  const stack = [];
  let roots = 0;
  let m;
  while (token.lastIndex < xml.length) {
    const at = token.lastIndex;
    m = token.exec(xml);
    assert.ok(m, `unreadable markup at byte ${at}: ${JSON.stringify(xml.slice(at, at + 40))}`);
    const [, close, name, , empty, text] = m;
    if (text !== undefined) {
      assert.ok(stack.length > 0 || !text.trim(), `text outside the root at ${at}`);
      assert.doesNotMatch(text.replace(/&(amp|lt|gt|quot|apos|#\d+|#x[0-9a-fA-F]+);/g, ''), /&/, `bad reference at ${at}`);
    } else if (name !== undefined) {
      if (close) {
        assert.strictEqual(stack.pop(), name, `end tag </${name}> at ${at} does not match`);
      } else if (!empty) {
        if (stack.length === 0) roots++;
        stack.push(name);
      }
    }
  }
  assert.deepStrictEqual(stack, [], 'elements left open');
  assert.strictEqual(roots, 1, 'one root element');
}

const blocks = (xml, name) => xml.match(new RegExp(`<${name}[ >][\\s\\S]*?</${name}>`, 'g')) || [];

// What the parser reads today: release titles from ReleaseTitle/TitleText and
// tracks from ReleaseResourceReferenceList, recordings' ISRC, Title/TitleText
// and Duration, a DealReference per ReleaseDeal; at most 100 "&" in all text.
function checkParserNeeds(xml) {
  const releases = blocks(xml, 'Release');
  const recordings = blocks(xml, 'SoundRecording');
  const deals = blocks(xml, 'ReleaseDeal');
  assert.ok(releases.length > 0 && recordings.length > 0 && deals.length > 0);
  const refs = new Set(recordings.map((sr) => {
    assert.match(sr, /<SoundRecordingId>\s*<ISRC>[A-Z]{2}[A-Z0-9]{3}\d{7}<\/ISRC>/);
    assert.match(sr, /<Title( TitleType="DisplayTitle")?>\s*<TitleText>[^<]+<\/TitleText>/);
    assert.match(sr, /<Duration>PT(0H)?\d+M\d+S<\/Duration>/);
    return sr.match(/<ResourceReference>([^<]+)</)[1];
  }));
  assert.strictEqual(refs.size, recordings.length, 'resource references are unique');
  for (const r of releases) {
    assert.match(r, /<ReleaseTitle>\s*<TitleText>[^<]+<\/TitleText>/);
    assert.match(r, /<ReleaseType>(Album|Single|EP)<\/ReleaseType>/);
    const list = r.match(/<ReleaseResourceReferenceList>([\s\S]*?)<\/ReleaseResourceReferenceList>/);
    assert.ok(list, 'release has a ReleaseResourceReferenceList');
    const tracks = [...list[1].matchAll(/>([^<]+)<\/ReleaseResourceReference>/g)].map((x) => x[1]);
    assert.ok(tracks.length > 0);
    for (const t of tracks) assert.ok(refs.has(t), `release refers to a missing recording ${t}`);
  }
  for (const d of deals) assert.match(d, /<DealReference>[^<]+<\/DealReference>/);
  const textAmps = xml.replace(/<[^>]*>/g, '').split('&').length - 1;
  assert.ok(textAmps <= AMPERSAND_BUDGET, `${textAmps} "&" in text`);
}

test('the same options give the same document; another seed another', () => {
  const a = generate({ version: '4.3', bytes: 200000, variant: 'mixed' });
  assert.strictEqual(generate({ version: '4.3', bytes: 200000, variant: 'mixed' }), a);
  assert.notStrictEqual(generate({ version: '4.3', bytes: 200000, variant: 'mixed', seed: 2 }), a);
});

for (const version of ['3.8.2', '4.3']) {
  for (const variant of ['ascii', 'mixed']) {
    test(`ERN ${version} ${variant}: exact sizes, well-formed, what the parser needs`, () => {
      for (const size of ['10k', '1m']) {
        const bytes = parseSize(size);
        const xml = generate({ version, bytes, variant });
        assert.strictEqual(Buffer.byteLength(xml), bytes);
        assert.match(xml, version === '4.3' ? /xmlns:ern="http:\/\/ddex\.net\/xml\/ern\/43"/ : /xmlns:ern="http:\/\/ddex\.net\/xml\/ern\/382"/);
        assert.strictEqual(/[^\u0000-\u00ff]/.test(xml), variant === 'mixed', 'only the mixed variant leaves Latin-1');
        checkWellFormed(xml);
        checkParserNeeds(xml);
      }
    });
  }
}

test('the 10m size stays below the graph builder bound', () => {
  assert.ok(parseSize('10m') < GRAPH_BUILDER_MAX_BYTES);
  const xml = generate({ version: '3.8.2', bytes: parseSize('10m'), variant: 'mixed' });
  assert.strictEqual(Buffer.byteLength(xml), parseSize('10m'));
  checkParserNeeds(xml);
});

test('mixed variant holds Cyrillic, Japanese, emoji and Latin accents', () => {
  const xml = generate({ version: '4.3', bytes: parseSize('1m'), variant: 'mixed' });
  assert.match(xml, /\p{Script=Cyrillic}/u);
  assert.match(xml, /[\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Han}]/u);
  assert.match(xml, /\p{Extended_Pictographic}/u);
  assert.match(xml, /[À-ÿ]/);
});

// Local anchors are one ID space: each defined once, every reference names one of them.
function checkReferences(xml) {
  const values = (names) => [...xml.matchAll(new RegExp(`<(${names})(?: [^>]*)?>([^<]*)</\\1>`, 'g'))].map((m) => m[2]);
  const anchors = values('ResourceReference|ReleaseReference|PartyReference|TechnicalResourceDetailsReference');
  const defined = new Set(anchors);
  assert.strictEqual(defined.size, anchors.length, 'an anchor is defined twice');
  const refs = values('ReleaseResourceReference|DealReleaseReference|ArtistPartyReference|ContributorPartyReference|ReleaseLabelReference');
  assert.ok(refs.length > 0);
  for (const r of refs) assert.ok(defined.has(r), `dangling reference ${r}`);
}

test('valid variant: exact sizes, well-formed, references that resolve, in every version', () => {
  for (const version of VALID_VERSIONS) {
    for (const size of ['10k', '1m']) {
      const xml = generate({ version, bytes: parseSize(size), variant: 'valid' });
      assert.strictEqual(Buffer.byteLength(xml), parseSize(size));
      assert.strictEqual(generate({ version, bytes: parseSize(size), variant: 'valid' }), xml);
      assert.doesNotMatch(xml, /[^\u0000-\u007f]/, 'ASCII text');
      checkWellFormed(xml);
      checkReferences(xml);
    }
  }
  assert.strictEqual(gridCheckCharacter('A12425GABC1234002'), 'M');
});

test('valid variant: xmllint validates it against DDEX\'s XSD of each version', (t) => {
  const why = xmllint.unavailable();
  if (why) {
    t.skip(why);
    return;
  }
  const docs = VALID_VERSIONS.flatMap((version) => [1, 2].map((seed) => ({
    version, seed, xml: generate({ version, bytes: 300000, variant: 'valid', seed }),
  })));
  for (const version of VALID_VERSIONS) {
    const mine = docs.filter((d) => d.version === version);
    const results = xmllint.validateStrings(mine.map((d) => d.xml), version);
    results.forEach((r, k) => assert.ok(r.valid, `ERN ${version} seed ${mine[k].seed}: ${JSON.stringify(r.errors.slice(0, 3))}`));
  }
});

test('bad options and sizes too small fail clearly', () => {
  assert.throws(() => generate({ version: '4.1', bytes: 10000 }), /version must be one of/);
  assert.throws(() => generate({ version: '4.2', bytes: 10000, variant: 'ascii' }), /version must be one of 3\.8\.2, 4\.3 \(variant ascii\)/);
  assert.throws(() => generate({ version: '4.3', bytes: 10000, variant: 'latin' }), /variant must be one of/);
  assert.throws(() => generate({ version: '4.3', bytes: 500 }), /too few/);
  assert.throws(() => generate({ version: '4.3', bytes: 2000, variant: 'valid' }), /too few/);
  assert.throws(() => parseSize('2x'), /unknown size/);
});

test('the command line writes only what is asked: nothing for --help, a mistake or no selection', () => {
  const script = path.join(__dirname, '..', '..', 'bench', 'generate.js');
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-generate-')), 'out');
  try {
    for (const [args, status] of [[['--help'], 0], [[], 2], [['--sizes', '10k', '--bogus'], 2], [['--sizes', '10k,huge'], 2]]) {
      const run = spawnSync(process.execPath, [script, ...args, '--out', out], { encoding: 'utf8' });
      assert.strictEqual(run.status, status, args.join(' '));
      assert.match(status === 0 ? run.stdout : run.stderr, /Usage: node bench\/generate\.js/);
      assert.strictEqual(fs.existsSync(out), false, args.join(' '));
    }
  } finally {
    fs.rmSync(path.dirname(out), { recursive: true, force: true });
  }
  assert.deepStrictEqual(parseCommandLine(['--sizes=10k,1m', '--variants', 'mixed', '--seed', '7'], 'D'),
    { dir: 'D', versions: ['3.8.2', '4.3'], sizes: ['10k', '1m'], variants: ['mixed'], seed: 7 });
  assert.deepStrictEqual(parseCommandLine(['--all'], 'D').sizes, ['10k', '1m', '10m', '50m']);
  assert.throws(() => parseCommandLine(['--versions', '4.2']), /unknown version '4.2' \(use 3\.8\.2, 4\.3\)/);
  assert.deepStrictEqual(parseCommandLine(['--variants', 'ascii,valid'], 'D').versions, ['3.8.2', '4.3', '4.2']);
  assert.deepStrictEqual(parseCommandLine(['--all'], 'D').variants, ['ascii', 'mixed']);
  assert.throws(() => parseCommandLine(['--seed', 'x', '--all']), /--seed needs a whole number/);
});
