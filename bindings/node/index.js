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

module.exports = {
  CadenzaParser: native.CadenzaParser,
  ReleaseStream: native.ReleaseStream,
};
