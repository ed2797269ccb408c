'use strict';
// Command-line arguments to files: a directory stands for every *.xml file below it.

const fs = require('fs');
const path = require('path');
const { promisify } = require('util');
const { decodeDocument, DecodeError } = require('./decode');

const XML_FILE = /\.xml$/i;

/**
 * Expands the arguments in order: a file is kept as given (even when it does not exist, so that
 * reading it reports the fault in its place), a directory gives its *.xml files, found
 * recursively and sorted by path. Returns { files, empty, single }: `empty` lists directories
 * that held no *.xml file, `single` says that the one argument was not a directory.
 */
async function expandArguments(args) {
  const files = [];
  const empty = [];
  let directories = 0;
  for (const arg of args) {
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

class FileError extends Error {}

const REASONS = {
  ENOENT: 'no such file or directory',
  EACCES: 'permission denied',
  EISDIR: 'is a directory',
  ENOTDIR: 'a component of the path is not a directory',
};

// The callback form costs the JavaScript thread a third of what fs.promises.readFile does, which
// counts when thousands of small messages are read.
const readFile = promisify(fs.readFile);

// The parser takes at most 100,000,000 bytes of UTF-8; no file longer than twice that (UTF-16
// of ASCII text, plus its mark) can decode to less, so such a file is refused undecoded.
const MAX_FILE_BYTES = 2 * 100000000 + 2;

function tooLarge(size) {
  const bytes = size === undefined ? 'over 2 GiB' : `${size} bytes`;
  return new FileError(`file too large: ${bytes} (the parser takes at most 100,000,000 bytes of UTF-8 text)`);
}

/** Reads and decodes one file; a fault is a FileError whose message names it plainly. */
async function readDocument(file) {
  let bytes;
  try {
    bytes = await readFile(file);
  } catch (error) {
    if (error.code === 'ERR_FS_FILE_TOO_LARGE') throw tooLarge();
    throw new FileError(`cannot read file: ${REASONS[error.code] || error.message}`);
  }
  if (bytes.length > MAX_FILE_BYTES) throw tooLarge(bytes.length);
  try {
    return decodeDocument(bytes);
  } catch (error) {
    if (error instanceof DecodeError) throw new FileError(error.message);
    throw error;
  }
}

module.exports = { expandArguments, readDocument, FileError };
