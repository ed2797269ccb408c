'use strict';
// Loads the native module: a local compile (what `npm install` makes in a clone, or when no
// prebuilt binary fits), else the prebuilt binary for this platform (see locate.js).

const v8 = require('v8');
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

// Whether V8 holds a string one byte per character: then none of its characters is above
// U+00FF, and the native side copies it as Latin-1 (half the bytes of UTF-16). V8's serializer
// tags a string by how it is held: after the header (0xFF, the version as a varint) and any
// padding bytes of 0, '"' one byte, 'c' two bytes. A slice of 13 or more characters is a view
// of the string, held the same way, so the answer comes at once for a string of any length.
// The methods are taken now, so that later changes to the prototypes cannot change the answer.
const serializer = new v8.Serializer();
const call = Function.prototype.call;
const writeHeader = call.bind(v8.Serializer.prototype.writeHeader, serializer);
const writeValue = call.bind(v8.Serializer.prototype.writeValue, serializer);
const releaseBuffer = call.bind(v8.Serializer.prototype.releaseBuffer, serializer);
const sliceOf = call.bind(String.prototype.slice);
native.useOneByteProbe(function heldOneByte(text) {
  writeHeader();
  writeValue(text.length > 16 ? sliceOf(text, 0, 16) : text);
  const bytes = releaseBuffer();
  let i = 1;
  while (i < bytes.length && bytes[i] >= 0x80) i++;
  i++;
  while (i < bytes.length && bytes[i] === 0) i++;
  return bytes[i] === 0x22;
});

// `for await (const release of parser.stream(xml))`: next() until it resolves null. A rejected
// next() ends the loop by throwing its error.
Object.defineProperty(native.ReleaseStream.prototype, Symbol.asyncIterator, {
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

module.exports = {
  CadenzaParser: native.CadenzaParser,
  ReleaseStream: native.ReleaseStream,
};
