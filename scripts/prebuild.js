#!/usr/bin/env node
'use strict';
// Builds the prebuilt binary that the package ships for one platform:
//   node scripts/prebuild.js                 linux-x64 (glibc), with the host compiler
//   node scripts/prebuild.js --arch arm64    linux-arm64 (glibc), cross-compiled with
//                                            aarch64-linux-gnu-g++ (Debian: g++-aarch64-linux-gnu)
// The binary is the Release build that `npm install` would compile. Built on Debian 12 (g++ 12) it
// needs glibc 2.34 and the C++ runtime of GCC 12 (GLIBCXX_3.4.30) or later, and Node-API 8
// (Node 18 and later). Linking the C++ runtime in was tried: std::random_device then needs
// glibc 2.36, which shuts out Ubuntu 22.04.
// It lands in prebuilds/<platform>-<arch>/node.napi.glibc.node; the build tree in
// build-prebuild-<arch>/.

const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const root = path.join(__dirname, '..');

// Cross compilers by target architecture; the host's own compiler builds for the host.
const CROSS = {
  arm64: { compiler: 'aarch64-linux-gnu-g++', processor: 'aarch64' },
  x64: { compiler: 'x86_64-linux-gnu-g++', processor: 'x86_64' },
};

function usage(status) {
  process.stdout.write('Usage: node scripts/prebuild.js [--arch x64|arm64]\n');
  process.exit(status);
}

function parse(argv) {
  let arch = process.arch;
  for (let i = 0; i < argv.length; i++) {
    if (argv[i] === '--help' || argv[i] === '-h') usage(0);
    else if (argv[i] === '--arch' && argv[i + 1]) arch = argv[++i];
    else if (argv[i].startsWith('--arch=')) arch = argv[i].slice('--arch='.length);
    else usage(2);
  }
  if (!CROSS[arch]) usage(2);
  return arch;
}

function run(command, args) {
  process.stdout.write(`$ ${command} ${args.join(' ')}\n`);
  const child = spawnSync(command, args, { cwd: root, stdio: 'inherit' });
  if (child.status !== 0) {
    process.stderr.write(`prebuild: ${command} failed\n`);
    process.exit(1);
  }
}

function main() {
  if (process.platform !== 'linux') {
    process.stderr.write('prebuild: only linux prebuilds are made here\n');
    process.exit(1);
  }
  const arch = parse(process.argv.slice(2));
  const out = `build-prebuild-${arch}`;
  const args = [require.resolve('cmake-js/bin/cmake-js'), 'compile', '--out', out, '--arch', arch];
  if (arch !== process.arch) {
    const { compiler, processor } = CROSS[arch];
    args.push(`--CDCMAKE_CXX_COMPILER=${compiler}`, '--CDCMAKE_SYSTEM_NAME=Linux',
      `--CDCMAKE_SYSTEM_PROCESSOR=${processor}`);
  }
  run(process.execPath, args);

  const dir = path.join(root, 'prebuilds', `linux-${arch}`);
  fs.mkdirSync(dir, { recursive: true });
  const target = path.join(dir, 'node.napi.glibc.node');
  fs.copyFileSync(path.join(root, out, 'Release', 'cadenza.node'), target);
  process.stdout.write(`prebuild: wrote ${path.relative(root, target)} (${fs.statSync(target).size} bytes)\n`);
}

main();
