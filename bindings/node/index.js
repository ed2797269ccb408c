'use strict';
// Loads the native module: the Release build that `npm install` makes, else a Debug build.

const path = require('path');

const root = path.join(__dirname, '..', '..');
const candidates = ['Release', 'Debug'].map((dir) => path.join(root, 'build', dir, 'cadenza.node'));

function load() {
  let firstMissing;
  for (const file of candidates) {
    try {
      return require(file);
    } catch (error) {
      if (error.code !== 'MODULE_NOT_FOUND') throw error;
      firstMissing = firstMissing || error;
    }
  }
  throw new Error(
    `cadenza: native module not built (looked for ${candidates.join(', ')}); run \`npm install\``,
    { cause: firstMissing });
}

const native = load();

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
