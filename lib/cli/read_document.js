'use strict';
// Reads one file named on the command line, never more than the parser could take. The file is
// looked at before it is read: a regular file over the cap is refused unread; devices, FIFOs and
// standard input are read up to the cap and then refused. A FIFO is read only while a writer
// holds it open: one without a writer fails at once instead of waiting for one.

const fs = require('fs');
const net = require('net');
const { promisify } = require('util');
const { decodeDocument, DecodeError } = require('./decode');
const { placeInBytes } = require('./position');

/** The file name that stands for standard input. */
const STDIN = '-';

// The parser takes at most 100,000,000 bytes of UTF-8; UTF-16 of the same text (ASCII, plus its
// mark) is twice as long, so a file that starts with a UTF-16 mark may be up to twice the size.
const MAX_UTF8_BYTES = 100000000;
const MAX_UTF16_BYTES = 2 * MAX_UTF8_BYTES + 2;
const CHUNK_BYTES = 1 << 20;

/** `place`: { position, line, column } of the fault in the file, when it has one. */
class FileError extends Error {
  constructor(message, place) {
    super(message);
    this.place = place;
  }
}

const REASONS = {
  ENOENT: 'no such file or directory',
  EACCES: 'permission denied',
  EISDIR: 'is a directory',
  ENOTDIR: 'a component of the path is not a directory',
  ELOOP: 'too many symbolic links',
};

const open = promisify(fs.open);
const fstat = promisify(fs.fstat);
const read = promisify(fs.read);
const close = promisify(fs.close);

function cannotRead(error) {
  return new FileError(`cannot read file: ${REASONS[error.code] || error.message}`);
}

// `size`: the file's size when known, else the cap that the bytes read so far passed.
function tooLarge(size, known) {
  const bytes = known ? `${size} bytes` : `over ${size.toLocaleString('en-US')} bytes`;
  return new FileError(`file too large: ${bytes} (the parser takes at most 100,000,000 bytes of UTF-8 text)`);
}

function startsWithUtf16Mark(bytes) {
  return bytes.length >= 2 && ((bytes[0] === 0xff && bytes[1] === 0xfe) || (bytes[0] === 0xfe && bytes[1] === 0xff));
}

// The cap once the first two bytes are known.
function limitFor(start) {
  return startsWithUtf16Mark(start) ? MAX_UTF16_BYTES : MAX_UTF8_BYTES;
}

/** Collects chunks and stops with a FileError once they pass the cap. */
class CappedBytes {
  constructor() {
    this.chunks = [];
    this.length = 0;
    this.limit = MAX_UTF16_BYTES;
  }

  add(chunk) {
    if (chunk.length === 0) return;
    this.chunks.push(chunk);
    this.length += chunk.length;
    if (this.length >= 2 && this.limit === MAX_UTF16_BYTES && this.chunks.length <= 2) {
      this.limit = limitFor(Buffer.concat(this.chunks).subarray(0, 2));
    }
    if (this.length > this.limit) throw tooLarge(this.limit, false);
  }

  bytes() {
    return this.chunks.length === 1 ? this.chunks[0] : Buffer.concat(this.chunks, this.length);
  }
}

// Reads an open descriptor to its end through the thread pool: regular files and devices.
async function readDescriptor(fd, size) {
  const collected = new CappedBytes();
  // A regular file is read in one go when its size is known; one more byte shows where it ends.
  let want = size > 0 ? size + 1 : CHUNK_BYTES;
  for (;;) {
    const buffer = Buffer.allocUnsafe(Math.min(want, collected.limit + 1 - collected.length));
    const { bytesRead } = await read(fd, buffer, 0, buffer.length, null);
    if (bytesRead === 0) return collected.bytes();
    collected.add(bytesRead === buffer.length ? buffer : buffer.subarray(0, bytesRead));
    want = CHUNK_BYTES;
  }
}

async function readRegular(fd, size) {
  if (size > MAX_UTF16_BYTES) throw tooLarge(size, true);
  if (size > MAX_UTF8_BYTES) {
    const start = Buffer.alloc(2);
    await read(fd, start, 0, 2, 0);
    if (size > limitFor(start)) throw tooLarge(size, true);
  }
  return readDescriptor(fd, size);
}

// A stream that signals its end (a pipe, a FIFO, standard input), read up to the cap.
function readStream(stream, first) {
  return new Promise((resolve, reject) => {
    const collected = new CappedBytes();
    const fail = (error) => {
      stream.destroy();
      reject(error);
    };
    try {
      if (first) collected.add(first);
    } catch (error) {
      fail(error);
      return;
    }
    stream.on('data', (chunk) => {
      try {
        collected.add(chunk);
      } catch (error) {
        fail(error);
      }
    });
    stream.on('end', () => {
      resolve(collected.bytes());
      stream.destroy();
    });
    stream.on('error', (error) => fail(cannotRead(error)));
  });
}

// Opened without waiting for a writer; a first read tells whether there is one: it gives bytes,
// or EAGAIN while the writer has written nothing yet, or end of file when there is no writer.
async function readFifo(file) {
  const fd = await open(file, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
  let first;
  try {
    const probe = Buffer.allocUnsafe(64 * 1024);
    const bytesRead = fs.readSync(fd, probe, 0, probe.length, null);
    if (bytesRead === 0) {
      await close(fd);
      throw new FileError('FIFO has no writer (a FIFO is read only while a writer holds it open)');
    }
    first = probe.subarray(0, bytesRead);
  } catch (error) {
    if (error instanceof FileError) throw error;
    if (error.code !== 'EAGAIN') {
      await close(fd).catch(() => {});
      throw cannotRead(error);
    }
  }
  return readStream(new net.Socket({ fd, readable: true, writable: false }), first);
}

async function readBytes(file, stdin) {
  if (file === STDIN) return readStream(stdin);
  let stat;
  try {
    stat = await fs.promises.stat(file);
  } catch (error) {
    throw cannotRead(error);
  }
  if (stat.isDirectory()) throw cannotRead({ code: 'EISDIR' });
  if (stat.isFIFO()) return readFifo(file);
  let fd;
  try {
    fd = await open(file, 'r');
  } catch (error) {
    throw cannotRead(error);
  }
  try {
    // Looked at again once open: the name may have been given to another file in between.
    const opened = await fstat(fd);
    return opened.isFile() ? await readRegular(fd, opened.size) : await readDescriptor(fd, 0);
  } catch (error) {
    throw error instanceof FileError ? error : cannotRead(error);
  } finally {
    await close(fd).catch(() => {});
  }
}

/** Reads and decodes one file; a fault is a FileError whose message names it plainly. */
async function readDocument(file, stdin = process.stdin) {
  const bytes = await readBytes(file, stdin);
  try {
    return decodeDocument(bytes);
  } catch (error) {
    if (error instanceof DecodeError) {
      const { position } = error;
      throw new FileError(error.message, position === undefined ? undefined : { position, ...placeInBytes(bytes, position) });
    }
    throw error;
  }
}

module.exports = { readDocument, FileError, STDIN, MAX_UTF8_BYTES, MAX_UTF16_BYTES };
