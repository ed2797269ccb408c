'use strict';
// One file through one command, as a plain outcome: { file, ok, ... } with `error` on failure.

const { readDocument, FileError } = require('./read_document');
const { positionIn, lineAndColumn, INPUT_CONTEXT } = require('./position');
const { bounded, boundedDetail } = require('./report');

// `parse` adds this to its failures; on the command line it says nothing.
const ASYNC_NOTE = ' [Note: This was called via async parse method]';

// The error as reported: its code and its whole message (bounded once its place is known).
function errorOf(error) {
  const message = String(error && error.message !== undefined ? error.message : error);
  const cleaned = message.endsWith(ASYNC_NOTE) ? message.slice(0, -ASYNC_NOTE.length) : message;
  return error && error.code !== undefined ? { code: error.code, message: cleaned } : { message: cleaned };
}

// Adds position, line and column when the message names a byte position, and bounds the texts
// that the output will show.
function locate(failure, input, message) {
  const error = { ...failure.error, message: bounded(failure.error.message) };
  const located = { ...failure, error };
  if (failure.detail) located.detail = boundedDetail(failure.detail);
  const position = positionIn(message);
  if (position === undefined) return located;
  return { ...located, position, ...lineAndColumn(input, position) };
}

async function read(file, stdin) {
  try {
    return { document: await readDocument(file, stdin) };
  } catch (error) {
    if (error instanceof FileError) return { failure: { file, ok: false, error: { message: error.message }, ...error.place } };
    throw error;
  }
}

async function parseFile(parser, file, stdin) {
  const { document, failure } = await read(file, stdin);
  if (failure) return failure;
  try {
    return { file, ok: true, result: await parser.parse(document.input) };
  } catch (error) {
    const reported = errorOf(error);
    return locate({ file, ok: false, error: reported }, document.input, reported.message);
  }
}

async function detectFile(parser, file, stdin) {
  const { document, failure } = await read(file, stdin);
  if (failure) return failure;
  try {
    return { file, ok: true, version: parser.detectVersion(document.input) };
  } catch (error) {
    const reported = errorOf(error);
    return locate({ file, ok: false, error: reported }, document.input, reported.message);
  }
}

// The verdict is that of `parse`. A failure of the parser itself (its message carries the
// input-context note) is then explained by getDetailedError, which parses again on this thread;
// the module's own checks (empty input, too large, nothing found) need no explaining.
async function checkFile(parser, file, stdin) {
  const { document, failure } = await read(file, stdin);
  if (failure) return failure;
  let result;
  try {
    result = await parser.parse(document.input);
  } catch (error) {
    const reported = errorOf(error);
    const outcome = { file, ok: false, error: reported };
    if (reported.message.includes(INPUT_CONTEXT)) {
      try {
        outcome.detail = parser.getDetailedError(document.input);
      } catch {
        // parsed after all: the parse error stands alone
      }
    }
    const message = outcome.detail ? outcome.detail.message : reported.message;
    return locate(outcome, document.input, message);
  }
  return { file, ok: true, version: result.version };
}

// check --schema / --references: the verdict is the validation's, whose report lists what is
// wrong (a document that is not well-formed included).
async function validateFile(parser, file, stdin, level) {
  const { document, failure } = await read(file, stdin);
  if (failure) return failure;
  try {
    const validation = await parser.validate(document.input, { validationLevel: level });
    return { file, ok: validation.valid, validation };
  } catch (error) {
    const reported = errorOf(error);
    return locate({ file, ok: false, error: reported }, document.input, reported.message);
  }
}

module.exports = { parseFile, detectFile, checkFile, validateFile };
