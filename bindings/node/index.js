'use strict';
// Loads the native module: a local compile (what `npm install` makes in a clone, or when no
// prebuilt binary fits), else the prebuilt binary for this platform (see locate.js).

const v8 = require('v8');
const vm = require('vm');
const { setImmediate } = require('timers');
const { BUILDS, localBuilds, prebuildCandidates } = require('./locate');

function load() {
  // A local build is what the developer made: it loads or its fault is shown as it is.
  const [build] = localBuilds();
  if (build) return require(build);
  const failures = [];
  for (const file of prebuildCandidates()) {
    try {
      return require(file);
    } catch (error) {
      failures.push(`${file}: ${error.message}`);
    }
  }
  const tried = failures.length ? `; prebuilt binaries that failed to load: ${failures.join('; ')}` : '';
  throw new Error(
    `cadenza: no native module for ${process.platform}-${process.arch} (no ${BUILDS.join(' or ')}, ` +
    `no prebuilt binary that loads${tried}); run \`npm rebuild cadenza-ddex\` with a C++20 compiler and CMake`);
}

const native = load();

// Built-ins taken from a context of their own, where no code of the caller's has run: a program
// or a polyfill that replaces String.prototype.slice, JSON.parse, Object.defineProperty and the
// like, before this module loads or after, reaches neither the probe below nor the result
// decoder (bindings/node/src/results/decoder.js). Functions of that context work on this one's
// strings and objects alike; the objects that results are made of are this context's own.
const builtins = vm.runInNewContext(`({
  slice: Function.prototype.call.bind(String.prototype.slice),
  parse: JSON.parse,
  defineProperty: Object.defineProperty,
  setPrototypeOf: Object.setPrototypeOf,
  objectPrototype: Object.getPrototypeOf(mainObject),
  now: Date.now,
  later,
  method: (f, self) => Function.prototype.call.bind(f, self),
  byteLength: Function.prototype.call.bind(
    Object.getOwnPropertyDescriptor(Object.getPrototypeOf(Uint8Array.prototype), 'length').get),
  asyncIterator: Symbol.asyncIterator,
})`, { mainObject: {}, later: setImmediate });

// Whether V8 holds a string one byte per character: then none of its characters is above
// U+00FF, and the native side copies it as Latin-1 (half the bytes of UTF-16). V8's serializer
// tags a string by how it is held: after the header (0xFF, the version as a varint) and any
// padding bytes of 0, '"' one byte, 'c' two bytes. A slice of 13 or more characters is a view
// of the string, held the same way, so the answer comes at once for a string of any length.
const serializer = new v8.Serializer();
const writeHeader = builtins.method(v8.Serializer.prototype.writeHeader, serializer);
const writeValue = builtins.method(v8.Serializer.prototype.writeValue, serializer);
const releaseBuffer = builtins.method(v8.Serializer.prototype.releaseBuffer, serializer);
const { slice, byteLength } = builtins;
function heldOneByte(text) {
  writeHeader();
  writeValue(text.length > 16 ? slice(text, 0, 16) : text);
  const bytes = releaseBuffer();
  const n = byteLength(bytes);
  let i = 1;
  while (i < n && bytes[i] >= 0x80) i++;
  i++;
  while (i < n && bytes[i] === 0) i++;
  return bytes[i] === 0x22;
}
// A probe that answers these wrong (the serializer replaced, say) is not used: documents are then
// copied as UTF-16, which is always exact. The last is a two-byte string whose first 16
// characters are ASCII: its slice must be held two bytes a character too.
const probeWorks = heldOneByte('a one-byte string, Latin-1 \u00e9\u00ff') &&
  !heldOneByte('a two-byte string \u3042\u3044\u3046') &&
  !heldOneByte('sixteen of ASCII, then \u3042');

const { initialize } = native;
delete native.initialize;
initialize(probeWorks ? heldOneByte : undefined, builtins);

// `for await (const release of parser.stream(xml))`: next() until it resolves null. A rejected
// next() ends the loop by throwing its error.
builtins.defineProperty(native.ReleaseStream.prototype, builtins.asyncIterator, {
  __proto__: null,
  value: async function* releases() {
    for (;;) {
      const release = await this.next();
      if (release === null) return;
      yield release;
    }
  },
  writable: true,
  enumerable: false,
  configurable: true,
});

const { availability, availabilityWindows } = require('./availability');

module.exports = {
  CadenzaParser: native.CadenzaParser,
  ReleaseStream: native.ReleaseStream,
  availability,
  availabilityWindows,
};
