'use strict';
// ParseOptions: key order, type rules and their codes, the first failing key, throwing getters.
const test = require('node:test');
const assert = require('node:assert/strict');

const { CadenzaParser } = require('../..');
const { minimalMessage } = require('../support/ern.js');

const xml = minimalMessage();

// Reading order and type of every key.
const KEYS = [
  ['mode', 'string'], ['autoThreshold', 'number'], ['resolveReferences', 'boolean'],
  ['includeRaw', 'boolean'], ['maxMemory', 'number'], ['timeoutMs', 'number'],
  ['allowBlocking', 'boolean'], ['chunkSize', 'number'], ['fidelityLevel', 'string'],
  ['preserveComments', 'boolean'], ['preserveProcessingInstructions', 'boolean'],
  ['preserveExtensions', 'boolean'], ['preserveAttributeOrder', 'boolean'],
  ['preserveNamespacePrefixes', 'boolean'], ['canonicalization', 'string'],
  ['collectStatistics', 'boolean'], ['enableStreaming', 'boolean'],
  ['streamingThreshold', 'number'], ['validationLevel', 'string'],
  ['extensionValidation', 'boolean'], ['enableChecksums', 'boolean'], ['memoryLimit', 'number'],
  ['enableDetailedErrors', 'boolean'], ['maxFindings', 'number'],
];

const GOOD = { string: ['', 'dom', 'anything at all'], boolean: [true, false], number: [0, 1.9, -1, 2 ** 40, NaN, Infinity] };
// validationLevel's texts are a fixed set (tests/js/validate.test.js has the others' error).
const GOOD_FOR = { validationLevel: ['none', 'schema', 'references'] };
const BAD = {
  string: [[42, 'Cannot convert the number `42` into a string'], [true, 'Cannot convert the boolean `true` into a string'],
    [{}, 'Cannot convert an object into a string'], [null, 'Cannot convert `null` into a string']],
  boolean: [['true', 'Cannot convert a string into a boolean'], [1, 'Cannot convert the number `1` into a boolean'],
    [null, 'Cannot convert `null` into a boolean'], [[], 'Cannot convert an array into a boolean']],
  number: [['1', 'Cannot convert a value of type `string` into an unsigned 32-bit integer'],
    [null, 'Cannot convert a value of type `null` into an unsigned 32-bit integer'],
    [10n, 'Cannot convert a value of type `bigint` into an unsigned 32-bit integer'],
    [false, 'Cannot convert a value of type `boolean` into an unsigned 32-bit integer']],
};
const CODE = { string: 'StringExpected', boolean: 'BooleanExpected', number: 'NumberExpected' };

test('every key accepts its type and rejects others with its code and suffix', async () => {
  const parser = new CadenzaParser();
  for (const [key, type] of KEYS) {
    for (const value of [...(GOOD_FOR[key] ?? GOOD[type]), undefined]) {
      assert.equal(parser.parseSync(xml, { [key]: value }).messageId, 'MSG-1', `${key}: ${String(value)}`);
    }
    for (const [value, reason] of BAD[type]) {
      const error = { code: CODE[type], message: `${reason} on ParseOptions.${key}` };
      assert.throws(() => parser.parseSync(xml, { [key]: value }), error);
      // parse throws the same, synchronously.
      assert.throws(() => parser.parse(xml, { [key]: value }), error);
    }
  }
});

test('keys are read in their fixed order, each once, and nothing else is read', () => {
  const reads = [];
  const options = new Proxy({}, { get(target, key) { reads.push(key); return undefined; } });
  new CadenzaParser().parseSync(xml, options);
  assert.deepEqual(reads, KEYS.map(([k]) => k));
});

test('the first failing key wins and later keys are not read', () => {
  const reads = [];
  const options = new Proxy({ timeoutMs: 'x', includeRaw: 'x' }, {
    get(target, key) { reads.push(key); return target[key]; },
  });
  assert.throws(() => new CadenzaParser().parseSync(xml, options),
    { code: 'BooleanExpected', message: 'Cannot convert a string into a boolean on ParseOptions.includeRaw' });
  assert.deepEqual(reads, ['mode', 'autoThreshold', 'resolveReferences', 'includeRaw']);
});

test('a throwing getter: its own exception reaches the caller', () => {
  const boom = new Error('boom');
  const options = { get chunkSize() { throw boom; } };
  const parser = new CadenzaParser();
  assert.throws(() => parser.parseSync(xml, options), (e) => e === boom);
  assert.throws(() => parser.parse(xml, options), (e) => e === boom);
  // Not an Error: thrown as it is.
  assert.throws(() => parser.parseSync(xml, { get mode() { throw 'plain'; } }), (e) => e === 'plain');
});

test('undefined and null mean no options; any other value is read like an object', () => {
  const parser = new CadenzaParser();
  for (const options of [undefined, null]) {
    const result = parser.parseSync(xml, options);
    assert.ok(!('fidelityInfo' in result) && !('statistics' in result));
  }
  for (const options of [5, 'str', true, [], () => {}, Object.create(null), Symbol('s')]) {
    const result = parser.parseSync(xml, options);
    assert.equal(result.fidelityInfo.fidelityLevel, 'balanced', String(typeof options));
    assert.ok(!('statistics' in result));
  }
  // Inherited keys count: the read is an ordinary property get.
  const inherited = Object.create({ collectStatistics: true });
  assert.ok('statistics' in parser.parseSync(xml, inherited));
  // Keys are case-sensitive; unknown keys are ignored.
  assert.ok(!('statistics' in parser.parseSync(xml, { CollectStatistics: true, other: 1 })));
});

test('the text is checked before the options', () => {
  assert.throws(() => new CadenzaParser().parseSync(42, { includeRaw: 'x' }), { code: 'StringExpected' });
  assert.throws(() => new CadenzaParser().parseSync(undefined), { code: 'StringExpected' });
});
