'use strict';
// Preloaded by scripts/sanitize.sh js (node --require): every load of the native module, in the
// main thread, in workers and in child processes, opens the ASan build named by
// CADENZA_ASAN_ADDON in place of build/Release or build/Debug. Module resolution and the
// require cache still see the usual path, so tests that reload the module behave as usual.
const path = require('path');

const addon = process.env.CADENZA_ASAN_ADDON;
if (addon) {
  const root = path.join(__dirname, '..');
  const replaced = new Set(['Release', 'Debug'].map((d) => path.join(root, 'build', d, 'cadenza.node')));
  const dlopen = process.dlopen;
  process.dlopen = function dlopenAsan(module, filename, ...rest) {
    return dlopen.call(this, module, replaced.has(filename) ? addon : filename, ...rest);
  };
}
