'use strict';
// Command-line arguments to files: a directory stands for every *.xml file below it.

const fs = require('fs');
const path = require('path');
const { STDIN } = require('./read_document');

const XML_FILE = /\.xml$/i;

/**
 * Expands the arguments in order: a file is kept as given (even when it does not exist, so that
 * reading it reports the fault in its place), "-" stands for standard input, a directory gives
 * its regular *.xml files (FIFOs and devices are skipped), found recursively and sorted by path.
 * Returns { files, empty, single }: `empty` lists directories that held no *.xml file, `single`
 * says that the one argument was not a directory.
 */
async function expandArguments(args) {
  const files = [];
  const empty = [];
  let directories = 0;
  for (const arg of args) {
    if (arg === STDIN) {
      files.push(arg);
      continue;
    }
    let stat;
    try {
      stat = await fs.promises.stat(arg);
    } catch {
      files.push(arg);
      continue;
    }
    if (!stat.isDirectory()) {
      files.push(arg);
      continue;
    }
    directories += 1;
    const found = [];
    await walk(arg, found, new Set());
    found.sort(byPath);
    if (found.length === 0) empty.push(arg);
    files.push(...found);
  }
  return { files, empty, single: args.length === 1 && directories === 0 };
}

function byPath(a, b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// `seen` holds the real paths of the directories entered, so a symbolic link back up the tree
// is not followed round.
async function walk(dir, found, seen) {
  const real = await fs.promises.realpath(dir);
  if (seen.has(real)) return;
  seen.add(real);
  const entries = await fs.promises.readdir(dir, { withFileTypes: true });
  for (const entry of entries) {
    const full = path.join(dir, entry.name);
    let isDirectory = entry.isDirectory();
    let isFile = entry.isFile();
    if (entry.isSymbolicLink()) {
      const target = await fs.promises.stat(full).catch(() => null);
      isDirectory = Boolean(target && target.isDirectory());
      isFile = Boolean(target && target.isFile());
    }
    if (isDirectory) await walk(full, found, seen);
    else if (isFile && XML_FILE.test(entry.name)) found.push(full);
  }
}

module.exports = { expandArguments };
