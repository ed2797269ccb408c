'use strict';
// What the npm tarball holds: the loader, typings, command-line tool, prebuilt binaries and the
// sources to compile, nothing else; and what the loader picks.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');

const root = path.join(__dirname, '..', '..');
const pkg = require(path.join(root, 'package.json'));
const { prebuildCandidates, tagsOf } = require(path.join(root, 'bindings', 'node', 'locate.js'));

const ALLOWED_FOLDERS = ['bindings/node/', 'bin/', 'lib/', 'prebuilds/', 'src/'];
const ALLOWED_FILES = ['CHANGELOG.md', 'CMakeLists.txt', 'LICENSE', 'README.md', 'package.json', 'scripts/install.js'];

function packedFiles() {
  const npm = process.platform === 'win32' ? 'npm.cmd' : 'npm';
  const out = execFileSync(npm, ['pack', '--dry-run', '--json', '--ignore-scripts'], { cwd: root, encoding: 'utf8' });
  return JSON.parse(out)[0].files.map((file) => file.path);
}

function walk(dir) {
  return fs.readdirSync(path.join(root, dir), { withFileTypes: true }).flatMap((entry) => {
    const rel = `${dir}/${entry.name}`;
    return entry.isDirectory() ? walk(rel) : [rel];
  });
}

// Relative require() and import targets of a JavaScript file, as package paths.
function localRequires(file) {
  const text = fs.readFileSync(path.join(root, file), 'utf8');
  const found = [];
  for (const match of text.matchAll(/(?:require\(|from\s+)(['"])(\.{1,2}\/[^'"]*)\1/g)) {
    const target = path.posix.normalize(path.posix.join(path.posix.dirname(file), match[2]));
    found.push(target);
  }
  return found;
}

function resolveLocal(target, files) {
  if (target === '.') return path.posix.normalize(pkg.main);
  for (const candidate of [target, `${target}.js`, `${target}/index.js`]) {
    if (files.has(candidate)) return candidate;
  }
  return undefined;
}

test('the tarball holds only the package and the sources to compile it', () => {
  const files = packedFiles();
  const stray = files.filter((file) => !ALLOWED_FILES.includes(file) && !ALLOWED_FOLDERS.some((dir) => file.startsWith(dir)));
  assert.deepEqual(stray, []);
  const packed = new Set(files);
  // Everything the compile and the loader need, and every core and binding source.
  const needed = [...ALLOWED_FILES, 'bin/cadenza.js', 'bindings/node/index.js', 'bindings/node/index.mjs',
    'bindings/node/index.d.ts', 'bindings/node/exports.map', 'bindings/node/locate.js',
    ...walk('src'), ...walk('bindings/node/src')];
  if (fs.existsSync(path.join(root, 'bindings/node/types'))) needed.push(...walk('bindings/node/types'));
  assert.deepEqual(needed.filter((file) => !packed.has(file)), []);
});

test('every file the entry points load is in the tarball', () => {
  const packed = new Set(packedFiles());
  const entries = [pkg.main, ...Object.values(pkg.bin), pkg.scripts.install.replace(/^node /, ''),
    ...Object.values(pkg.exports['.']).filter((file) => file.endsWith('js'))].map((file) => path.posix.normalize(file));
  const seen = new Set();
  const missing = [];
  const queue = [...entries];
  while (queue.length) {
    const file = queue.pop();
    if (seen.has(file)) continue;
    seen.add(file);
    if (!packed.has(file)) {
      missing.push(file);
      continue;
    }
    if (!file.endsWith('.js') && !file.endsWith('.mjs')) continue;
    for (const target of localRequires(file)) {
      const resolved = resolveLocal(target, packed);
      if (resolved === undefined) missing.push(`${target} (from ${file})`);
      else queue.push(resolved);
    }
  }
  assert.deepEqual(missing, []);
  assert.ok(seen.has('lib/cli/main.js') && seen.has('bindings/node/locate.js'));
});

test('package fields: MIT licence, engines, the files list', () => {
  assert.equal(pkg.license, 'MIT');
  assert.match(fs.readFileSync(path.join(root, 'LICENSE'), 'utf8'), /^MIT License\n\nCopyright \(c\) \d{4} Cadenza contributors\n/);
  assert.match(pkg.engines.node, /^>=\d+/);
  assert.ok(Array.isArray(pkg.files));
});

test('prebuilt binaries are picked by platform, Node-API tag and libc', () => {
  assert.deepEqual(tagsOf('node.napi.glibc.node'), { runtime: 'node', napi: true, armv: undefined, libc: 'glibc' });
  assert.deepEqual(tagsOf('node.napi.armv7.musl.node'), { runtime: 'node', napi: true, armv: '7', libc: 'musl' });
  assert.equal(tagsOf('README.md'), undefined);

  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'cadenza-prebuilds-'));
  try {
    const here = path.join(dir, `${process.platform}-${process.arch}`);
    fs.mkdirSync(here);
    fs.mkdirSync(path.join(dir, 'other-arch'));
    for (const name of ['node.napi.musl.node', 'node.napi.glibc.node', 'node.abi108.node', 'electron.napi.node', 'notes.txt']) {
      fs.writeFileSync(path.join(here, name), '');
    }
    fs.writeFileSync(path.join(dir, 'other-arch', 'node.napi.node'), '');
    const names = prebuildCandidates(dir).map((file) => path.basename(file));
    const libc = fs.existsSync('/etc/alpine-release') ? 'musl' : 'glibc';
    const other = libc === 'musl' ? 'glibc' : 'musl';
    // Only Node-API builds for this platform, the matching libc first; a binary of the other libc
    // stays as a last resort (it fails to load, and the loader goes on).
    assert.deepEqual(names, [`node.napi.${libc}.node`, `node.napi.${other}.node`]);
    assert.deepEqual(prebuildCandidates(path.join(dir, 'absent')), []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('the README\'s first example prints what the README shows', () => {
  const readme = fs.readFileSync(path.join(root, 'README.md'), 'utf8');
  const section = readme.slice(readme.indexOf('## A first example'));
  const [, code, output] = section.match(/```js\n([\s\S]*?)```[\s\S]*?```text\n([\s\S]*?)```/);
  // The package refers to itself by name, as an app that installed it does.
  const printed = execFileSync(process.execPath, ['-e', code], { cwd: root, encoding: 'utf8' });
  assert.equal(printed, output);
});
