'use strict';
// Edge cases of the schema's simple types and of XML Schema's instance attributes, one edit
// each to a schema-valid ERN 4.3 message: validateSync must give xmllint's verdict, and when
// invalid a finding at the line of xmllint's first error. Cases where the two disagree today
// are marked todo with what differs.

const test = require('node:test');
const assert = require('node:assert/strict');

const { CadenzaParser } = require('../..');
const { generate } = require('../../bench/generate');
const xmllint = require('../support/xmllint');

const parser = new CadenzaParser();
const why = typeof CadenzaParser.prototype.validateSync !== 'function'
  ? 'parser.validateSync is not in this build' : xmllint.unavailable();


// [what, pattern, replacement, todo]
const CASES = [
  ['xs:integer attribute with spaces', /SequenceNumber="1"/, 'SequenceNumber=" 5 "'],
  ['xs:integer attribute with a tab', /SequenceNumber="1"/, 'SequenceNumber="\t5"'],
  ['xs:integer attribute with a sign', /SequenceNumber="1"/, 'SequenceNumber="+5"'],
  ['xs:integer attribute as a decimal', /SequenceNumber="1"/, 'SequenceNumber="5.0"'],
  ['xs:boolean attribute with spaces', /IsDefault="true"/, 'IsDefault=" true "'],
  ['xs:boolean attribute 1', /IsDefault="true"/, 'IsDefault="1"'],
  ['xs:boolean attribute True', /IsDefault="true"/, 'IsDefault="True"'],
  ['xs:integer text with spaces', /<SequenceNumber>1</, '<SequenceNumber> 5 <'],
  ['xs:integer text with leading zeros', /<SequenceNumber>1</, '<SequenceNumber>005<'],
  ['xs:integer text empty', /<SequenceNumber>1</, '<SequenceNumber><'],
  ['xs:boolean text with spaces', /<IsInstrumental>[^<]*</, '<IsInstrumental>\n false\n<'],
  ['xs:duration seconds without fraction digits', /<Duration>[^<]*</, '<Duration>PT1.S<'],
  ['xs:duration seconds without integer digits', /<Duration>[^<]*</, '<Duration>PT.5S<'],
  ['xs:duration fraction of minutes', /<Duration>[^<]*</, '<Duration>PT1.5M<'],
  ['xs:duration without a field', /<Duration>[^<]*</, '<Duration>PT<'],
  ['xs:duration negative', /<Duration>[^<]*</, '<Duration>-PT3M<'],
  ['xs:duration in weeks', /<Duration>[^<]*</, '<Duration>P1W<'],
  ['xs:duration with spaces', /<Duration>[^<]*</, '<Duration> PT3M <'],
  ['xs:dateTime in year 0000', /<MessageCreatedDateTime>[^<]*</, '<MessageCreatedDateTime>0000-01-01T00:00:00<'],
  ['xs:dateTime at 24:00:00', /<MessageCreatedDateTime>[^<]*</, '<MessageCreatedDateTime>2024-01-01T24:00:00<'],
  ['xs:dateTime on 30 February', /<MessageCreatedDateTime>[^<]*</, '<MessageCreatedDateTime>2024-02-30T00:00:00<'],
  ['xs:dateTime with offset +14:01', /<MessageCreatedDateTime>[^<]*</, '<MessageCreatedDateTime>2024-01-01T00:00:00+14:01<'],
  ['xs:dateTime with nine fraction digits', /<MessageCreatedDateTime>[^<]*</, '<MessageCreatedDateTime>2024-01-01T00:00:00.123456789Z<'],
  ['xs:dateTime with spaces', /<MessageCreatedDateTime>[^<]*</, '<MessageCreatedDateTime> 2024-01-01T00:00:00Z <'],
  ['xs:gYear 0000', /<Year>[^<]*</, '<Year>0000<'],
  ['xs:gYear of five digits', /<Year>[^<]*</, '<Year>20245<'],
  ['xs:gYear with a time zone', /<Year>[^<]*</, '<Year>2024Z<'],
  ['xs:gYear with spaces', /<Year>[^<]*</, '<Year> 2024<'],
  ['xs:decimal .5', /<SamplingRate UnitOfMeasure="kHz">44.1</, '<SamplingRate UnitOfMeasure="kHz">.5<'],
  ['xs:decimal 5.', /<SamplingRate UnitOfMeasure="kHz">44.1</, '<SamplingRate UnitOfMeasure="kHz">5.<'],
  ['xs:decimal in exponent form', /<SamplingRate UnitOfMeasure="kHz">44.1</, '<SamplingRate UnitOfMeasure="kHz">1e3<'],
  ['enumeration by character reference', /<ReleaseType>Album</, '<ReleaseType>Alb&#117;m<'],
  ['enumeration in CDATA', /<ReleaseType>Album</, '<ReleaseType><![CDATA[Album]]><'],
  ['enumeration split by a comment', /<ReleaseType>Album</, '<ReleaseType>Al<!-- x -->bum<'],
  ['enumeration with a space', /<ReleaseType>Album</, '<ReleaseType>Album <'],
  ['enumeration attribute with a space', /ApplicableTerritoryCode="Worldwide"/, 'ApplicableTerritoryCode=" Worldwide"'],
  ['a former territory where only current ones are allowed', /<TerritoryCode>Worldwide</, '<TerritoryCode>DDDE<'],
  ['text in element-only content', /<MessageHeader>/, '<MessageHeader>stray'],
  ['white-space CDATA in element-only content', /<MessageHeader>/, '<MessageHeader><![CDATA[ ]]>'],
  ['empty CDATA in element-only content', /<MessageHeader>/, '<MessageHeader><![CDATA[]]>'],
  ['xml:lang on an element that does not declare it', /<MessageHeader>/, '<MessageHeader xml:lang="en">'],
  ['xsi:nil on an element that is not nillable', /<MessageHeader>/, '<MessageHeader xsi:nil="false">'],
  ['xsi:type naming no type', /<MessageHeader>/, '<MessageHeader xsi:type="x">'],
  ['an xsi attribute XML Schema does not define', /<MessageHeader>/, '<MessageHeader xsi:foo="1">'],
  ['xsi:schemaLocation on a child', /<MessageHeader>/, '<MessageHeader xsi:schemaLocation="a b">'],
  ['an attribute in another namespace', /<MessageHeader>/, '<MessageHeader xmlns:foo="urn:x" foo:bar="1">'],
  ['a qualified child', /<MessageHeader>([\s\S]*?)<\/MessageHeader>/, '<ern:MessageHeader>$1</ern:MessageHeader>'],
  ['a child in the default namespace', /<MessageHeader>([\s\S]*?)<\/MessageHeader>/, '<MessageHeader xmlns="urn:other">$1</MessageHeader>'],
  ['AvsVersionId empty', /AvsVersionId="9"/, 'AvsVersionId=""'],
  ['LanguageAndScriptCode with a private-use tag', /LanguageAndScriptCode="en"/, 'LanguageAndScriptCode="en-US-x-private"'],
  ['the fixed AudioFile type', /<Type>AudioFile</, '<Type>VideoFile<'],
];

test('simple-type and instance-attribute edges: xmllint\'s verdict and line', async (t) => {
  if (why) {
    t.skip(why);
    return;
  }
  const base = generate({ version: '4.3', bytes: 12000, variant: 'valid' });
  const docs = CASES.map(([what, pattern, replacement]) => {
    assert.match(base, pattern, what);
    return base.replace(pattern, replacement);
  });
  const oracle = xmllint.validateStrings(docs, '4.3');
  for (const [k, [what, , , todo]] of CASES.entries()) {
    await t.test(what, { todo }, () => {
      const want = oracle[k];
      const got = parser.validateSync(docs[k], { validationLevel: 'schema' });
      assert.equal(got.valid, want.valid, `xmllint: ${want.valid ? 'valid' : want.errors[0].message.slice(0, 200)}`);
      if (!want.valid) {
        const line = want.errors[0].line;
        assert.ok(xmllint.hasFindingAt(got, docs[k], line), `no finding at line ${line}: ${JSON.stringify(got.errors.slice(0, 2))}`);
      }
    });
  }
});
