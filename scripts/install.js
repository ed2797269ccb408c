#!/usr/bin/env node
'use strict';
// npm's install step: nothing to do when a prebuilt binary for this platform loads; otherwise
// compile the module with cmake-js (needs a C++20 compiler and CMake). A tree that already holds
// a local build compiles again, as the loader prefers that build: a clone has no prebuilt
// binaries unless scripts/prebuild.js made them, so `npm install` there compiles as before.
// `npm install --build-from-source` always compiles.

const path = require('path');
const { spawnSync } = require('child_process');
const { localBuilds, prebuildCandidates } = require('../bindings/node/locate');

const root = path.join(__dirname, '..');

function truthy(value) {
  return value !== undefined && value !== '' && value !== 'false' && value !== '0';
}

function loadablePrebuild() {
  for (const file of prebuildCandidates()) {
    try {
      require(file);
      return file;
    } catch (error) {
      process.stderr.write(`cadenza-ddex: prebuilt ${path.relative(root, file)} does not load here: ${error.message}\n`);
    }
  }
  return undefined;
}

function compile() {
  let cmakeJs;
  try {
    cmakeJs = require.resolve('cmake-js/bin/cmake-js');
  } catch {
    process.stderr.write('cadenza-ddex: no prebuilt binary for this platform and cmake-js is not installed\n');
    return 1;
  }
  const child = spawnSync(process.execPath, [cmakeJs, 'compile'], { cwd: root, stdio: 'inherit' });
  if (child.status === 0) return 0;
  process.stderr.write(
    `cadenza-ddex: no prebuilt binary for ${process.platform}-${process.arch}, and compiling failed.\n` +
    '  Compiling needs a C++20 compiler (g++ 12 or clang 14 and later) and CMake 3.20 or later;\n' +
    '  install them and run `npm rebuild cadenza-ddex`. See "Troubleshooting the build" in the README.\n');
  return child.status === null ? 1 : child.status;
}

function main() {
  if (!truthy(process.env.npm_config_build_from_source) && localBuilds().length === 0) {
    const file = loadablePrebuild();
    if (file) {
      process.stdout.write(`cadenza-ddex: using the prebuilt binary ${path.relative(root, file)}\n`);
      return 0;
    }
  }
  return compile();
}

process.exitCode = main();
