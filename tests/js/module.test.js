'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');

const cadenza = require('../..');
const { CadenzaParser, ReleaseStream } = cadenza;

test('exports the two classes and the availability functions', () => {
  assert.deepEqual(Object.keys(cadenza), ['CadenzaParser', 'ReleaseStream', 'availability', 'availabilityWindows']);
  assert.equal(typeof cadenza.availability, 'function');
  assert.equal(typeof cadenza.availabilityWindows, 'function');
  assert.equal(typeof CadenzaParser, 'function');
  assert.equal(typeof ReleaseStream, 'function');
  assert.equal(CadenzaParser.name, 'CadenzaParser');
  assert.equal(ReleaseStream.name, 'ReleaseStream');
});

test('the constructor ignores its arguments', () => {
  for (const args of [[], [1], [{ maxDepth: 1 }, 'x', null]]) {
    const parser = new CadenzaParser(...args);
    assert.ok(parser instanceof CadenzaParser);
    assert.equal(parser.detectVersion('<M xmlns="http://ddex.net/xml/ern/42"/>'), 'V4_2');
  }
});

test('methods are writable, enumerable, configurable prototype members', () => {
  const classes = [
    [CadenzaParser, ['detectVersion', 'getDetailedError', 'parse', 'parseSync', 'sanityCheck', 'stream', 'validate', 'validateSync'], new CadenzaParser()],
    [ReleaseStream, ['next', 'progress'], new CadenzaParser().stream('')],
  ];
  for (const [cls, expected, instance] of classes) {
    const names = Object.getOwnPropertyNames(cls.prototype).filter((n) => n !== 'constructor');
    assert.deepEqual(names, expected);
    for (const name of names) {
      const d = Object.getOwnPropertyDescriptor(cls.prototype, name);
      assert.equal(typeof d.value, 'function');
      assert.ok(d.writable && d.enumerable && d.configurable);
      assert.ok(!Object.hasOwn(instance, name));
    }
  }
  // The package adds the async iterator of a ReleaseStream.
  assert.deepEqual(Object.getOwnPropertySymbols(ReleaseStream.prototype), [Symbol.asyncIterator]);
});

test('ReleaseStream cannot be constructed from JavaScript', () => {
  assert.throws(() => new ReleaseStream(), (error) => {
    assert.equal(error.message, 'Class contains no `constructor`, can not new it!');
    assert.equal(error.code, undefined);
    return error instanceof Error;
  });
});

test('the classes called without new throw a TypeError and leave `this` alone', () => {
  for (const cls of [CadenzaParser, ReleaseStream]) {
    const message = `Class constructor ${cls.name} cannot be invoked without 'new'`;
    for (const self of [undefined, globalThis, {}]) {
      assert.throws(() => cls.call(self), (error) => error instanceof TypeError && error.message === message);
    }
  }
  // Had the call wrapped globalThis, parser methods would work on it.
  assert.throws(() => CadenzaParser.prototype.detectVersion.call(globalThis, '<a/>'), { code: 'InvalidArg' });
  class Subclass extends CadenzaParser {}
  assert.equal(new Subclass().detectVersion('<M xmlns="http://ddex.net/xml/ern/43"/>'), 'V4_3');
});

test('methods check the native state of `this`', () => {
  const { detectVersion } = CadenzaParser.prototype;
  const reason = 'Failed to unwrap exclusive reference of `CadenzaParser` type from napi value';
  const targets = [
    {},
    Object.create(CadenzaParser.prototype),
    undefined,
    42,
  ];
  for (const self of targets) {
    assert.throws(() => detectVersion.call(self, '<a/>'), { message: reason, code: 'InvalidArg' });
  }
});

test('`this` is checked before the arguments', () => {
  assert.throws(() => CadenzaParser.prototype.detectVersion.call({}, 42),
    { message: 'Failed to unwrap exclusive reference of `CadenzaParser` type from napi value' });
});
