'use strict';
// validationLevel on parse and parseSync, and validate / validateSync: the report's shape and
// place in the result, the levels, the bound on findings, and that content never throws.

const test = require('node:test');
const assert = require('node:assert/strict');
const { CadenzaParser } = require('../../bindings/node');
const { generate } = require('../../bench/generate');

const parser = new CadenzaParser();
// A schema-valid 4.3 message (the benchmark generator's valid variant).
const valid = generate({ version: '4.3', bytes: 20000, variant: 'valid' });
const firstIsrc = valid.match(/<ISRC>[^<]*<\/ISRC>/)[0];
// The same with two faults of the schema: a creation time in month 13, a release type no AVS
// edition has; and one of its references: an artist that names a party the message lacks.
const broken = valid
  .replace(/<ReleaseType>[^<]*<\/ReleaseType>/, '<ReleaseType>Albun</ReleaseType>')
  .replace(/(<MessageCreatedDateTime>\d{4}-)\d\d/, '$113')
  .replace(/<ArtistPartyReference>P\d+</, '<ArtistPartyReference>P999<');

const rules = (report) => report.errors.map((f) => f.rule);

test('validationLevel: no validation key unless asked, and then the last key', () => {
  for (const options of [undefined, {}, { validationLevel: 'none' }, { validationLevel: undefined }]) {
    assert.equal('validation' in parser.parseSync(broken, options), false, JSON.stringify(options));
  }
  const result = parser.parseSync(broken, { validationLevel: 'schema', collectStatistics: true });
  assert.equal(Object.keys(result).at(-1), 'validation');
  assert.equal(result.releaseCount > 0, true);  // an invalid message still parses
  assert.deepEqual(result.validation, parser.validateSync(broken, { validationLevel: 'schema' }));
  assert.deepEqual(rules(result.validation), ['schema.datatype', 'avs.value']);
});

test('the levels: references adds the message\'s own integrity to the schema', () => {
  assert.deepEqual(rules(parser.validateSync(broken, { validationLevel: 'schema' })),
    ['schema.datatype', 'avs.value']);
  const all = parser.validateSync(broken);  // validate's default level is "references"
  assert.ok(rules(all).includes('reference.dangling'), rules(all).join());
  const dangling = all.errors.find((f) => f.rule === 'reference.dangling');
  assert.match(dangling.message, /^ArtistPartyReference 'P999' names no party of this message/);
  assert.deepEqual(parser.validateSync(broken, { validationLevel: 'none' }),
    { valid: true, errors: [], warnings: [], omitted: 0 });
});

test('a finding: its keys in order, its place in lines, columns and bytes', () => {
  const report = parser.validateSync(broken, { validationLevel: 'schema' });
  const f = report.errors[1];
  assert.deepEqual(Object.keys(report), ['valid', 'errors', 'warnings', 'omitted']);
  assert.deepEqual(Object.keys(f), ['line', 'column', 'offset', 'path', 'rule', 'message', 'severity']);
  assert.equal(broken.slice(f.offset, f.offset + 13), '<ReleaseType>');
  const lines = broken.slice(0, f.offset).split('\n');
  assert.equal(f.line, lines.length);
  assert.equal(f.column, lines.at(-1).length + 1);
  assert.match(f.path, /^\/NewReleaseMessage\/ReleaseList\/Release(\[\d+\])?\/ReleaseType$/);
  assert.equal(f.severity, 'error');
  assert.match(f.message, /^ReleaseType: 'Albun' is not an allowed value of avs:ReleaseType_ERN4 in AVS edition 9$/);
});

test('maxFindings bounds the list and counts the rest', () => {
  const many = valid.replaceAll(firstIsrc, '<ISRC>bad</ISRC>').replace(/<Duration>[^<]*</g, '<Duration>x<');
  const whole = parser.validateSync(many, { validationLevel: 'schema' });
  assert.ok(whole.errors.length >= 3);
  const cut = parser.validateSync(many, { validationLevel: 'schema', maxFindings: 2 });
  assert.deepEqual(cut.errors, whole.errors.slice(0, 2));
  assert.equal(cut.omitted, whole.errors.length - 2);
  assert.equal(cut.valid, false);
});

test('an unknown validationLevel fails the call, also the asynchronous ones, synchronously', async () => {
  const expected = {
    code: 'InvalidArg',
    message: 'validationLevel must be "none", "schema" or "references", not "full" on ParseOptions.validationLevel',
  };
  const options = { validationLevel: 'full' };
  assert.throws(() => parser.parseSync(valid, options), expected);
  assert.throws(() => parser.parse(valid, options), expected);
  assert.throws(() => parser.validateSync(valid, options), expected);
  assert.throws(() => parser.validate(valid, options), expected);
  assert.throws(() => parser.validateSync(valid, { validationLevel: 3 }), { code: 'StringExpected' });
  assert.throws(() => parser.validateSync(42), { code: 'StringExpected' });
});

test('validate never throws or rejects for the content', async () => {
  const cases = [
    ['', 'xml.not-well-formed', /^the document is empty$/],
    ['<', 'message.version', /^not an ERN 3\.8\.2, 4\.2 or 4\.3 message: /],
    ['<Catalog/>', 'message.version', /No DDEX ERN namespace found/],
    [`${valid.slice(0, valid.indexOf('<MessageId>'))}<MessageId>x</MessageI>`, 'xml.not-well-formed',
      /^the document cannot be read as XML: .*expected `<\/MessageId>`, but `<\/MessageI>` was found/],
    [Buffer.from([0x3c, 0x61, 0xff, 0x3e]), 'xml.not-well-formed', /UTF-8/],
  ];
  for (const [doc, rule, message] of cases) {
    for (const report of [parser.validateSync(doc), await parser.validate(doc)]) {
      assert.equal(report.valid, false);
      assert.equal(report.errors.length, 1, String(doc).slice(0, 40));
      assert.equal(report.errors[0].rule, rule);
      assert.match(report.errors[0].message, message);
    }
  }
});

test('validate on the pool gives validateSync\'s report; bytes give the string\'s', async () => {
  for (const options of [undefined, { validationLevel: 'schema' }, { maxFindings: 1 }]) {
    const sync = parser.validateSync(broken, options);
    assert.deepEqual(await parser.validate(broken, options), sync);
    assert.deepEqual(parser.validateSync(Buffer.from(broken), options), sync);
  }
  const parsed = await parser.parse(broken, { validationLevel: 'references' });
  assert.deepEqual(parsed.validation, parser.validateSync(broken));
});

test('the report keeps its keys beside a deal\'s validity period that has no dates', async () => {
  // Both are records of the result's tape, and the period's record with no optional key present
  // once took the report's shape (or the report the period's).
  const fs = require('node:fs');
  const path = require('node:path');
  const xml = fs.readFileSync(path.join(__dirname, '..', '..', 'examples', 'ern43-album.xml'), 'utf8')
    .replace('<StartDate>2025-02-28</StartDate>', '<StartDate>2025</StartDate>');  // a year is no date
  const options = { validationLevel: 'references' };
  const report = parser.validateSync(xml, options);
  for (const result of [parser.parseSync(xml, options), await parser.parse(xml, options)]) {
    assert.deepEqual(result.deals[0].validityPeriods, [{}]);
    assert.deepEqual(result.validation, report);
    assert.deepEqual(Object.keys(result.validation), ['valid', 'errors', 'warnings', 'omitted']);
  }
});

test('the bundled examples are valid at both levels', () => {
  const fs = require('node:fs');
  const path = require('node:path');
  const dir = path.join(__dirname, '..', '..', 'examples');
  for (const name of fs.readdirSync(dir).filter((n) => n.endsWith('.xml'))) {
    const report = parser.validateSync(fs.readFileSync(path.join(dir, name)), { validationLevel: 'references' });
    assert.deepEqual([report.valid, report.errors, report.warnings], [true, [], []], name);
  }
});
