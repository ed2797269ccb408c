'use strict';
// Where the native module is: a local compile (build/Release, then build/Debug) wins, else a
// prebuilt binary for this platform from prebuilds/<platform>-<arch>/, named as prebuildify names
// them: tags joined by dots, such as node.napi.glibc.node or node.napi.armv7.glibc.node.

const fs = require('fs');
const path = require('path');

const root = path.join(__dirname, '..', '..');
const BUILDS = ['Release', 'Debug'].map((dir) => path.join(root, 'build', dir, 'cadenza.node'));
const PREBUILDS = path.join(root, 'prebuilds');

// The libc a prebuild was linked against. Node's own report says which glibc it runs on, but
// takes milliseconds to make, so the tag only orders the candidates: a binary for the other libc
// fails to load and the next one is tried.
function likelyMusl() {
  return process.platform === 'linux' && fs.existsSync('/etc/alpine-release');
}

function tagsOf(name) {
  const tags = { runtime: undefined, napi: false, armv: undefined, libc: undefined };
  const parts = name.split('.');
  if (parts.pop() !== 'node') return undefined;
  for (const tag of parts) {
    if (tag === 'node' || tag === 'electron') tags.runtime = tag;
    else if (tag === 'napi') tags.napi = true;
    else if (/^armv\d+$/.test(tag)) tags.armv = tag.slice(4);
    else if (tag === 'glibc' || tag === 'musl') tags.libc = tag;
  }
  return tags;
}

/** Prebuilt binaries that may load here, best first. */
function prebuildCandidates(dir = PREBUILDS) {
  const folder = path.join(dir, `${process.platform}-${process.arch}`);
  let names;
  try {
    names = fs.readdirSync(folder);
  } catch {
    return [];
  }
  const libc = likelyMusl() ? 'musl' : 'glibc';
  const armv = process.arch === 'arm' ? String(process.config.variables.arm_version || '') : undefined;
  return names
    .map((name) => ({ name, tags: tagsOf(name) }))
    .filter(({ tags }) => tags && tags.napi && (tags.runtime === undefined || tags.runtime === 'node'))
    .filter(({ tags }) => tags.armv === undefined || tags.armv === armv)
    .sort((a, b) => rank(a.tags, libc) - rank(b.tags, libc) || (a.name < b.name ? -1 : 1))
    .map(({ name }) => path.join(folder, name));
}

function rank(tags, libc) {
  return tags.libc === undefined || tags.libc === libc ? 0 : 1;
}

/** Local builds that exist, Release first. */
function localBuilds() {
  return BUILDS.filter((file) => fs.existsSync(file));
}

module.exports = { BUILDS, PREBUILDS, localBuilds, prebuildCandidates, tagsOf };
