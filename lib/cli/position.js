'use strict';
// Line and column of the byte position that a parse error names.

const INPUT_CONTEXT = ' [Input context: ';
const DETECTION_CONTEXT = ' [Version detection failed on ';

// The messages that carry a byte position, always a document offset: "at position N",
// "position N: ..." (attribute faults), "Unescape error at N" and "Attribute unescape error at
// N". The first one is where the fault is; a later "previous declaration at position M" only
// points back.
const POSITION = /\bposition (\d+)|\b[Uu]nescape error at (\d+)/;

/** The byte position in `message`, or undefined; the preview of the input is not searched. */
function positionIn(message) {
  let text = message;
  for (const note of [INPUT_CONTEXT, DETECTION_CONTEXT]) {
    const cut = text.indexOf(note);
    if (cut >= 0) text = text.slice(0, cut);
  }
  const match = POSITION.exec(text);
  if (!match) return undefined;
  return Number(match[1] ?? match[2]);
}

function markLength(bytes) {
  return bytes.length >= 3 && bytes[0] === 0xef && bytes[1] === 0xbb && bytes[2] === 0xbf ? 3 : 0;
}

/**
 * 1-based line and column of byte `position` of the UTF-8 form of `document` (a string or its
 * UTF-8 bytes), counted as the parser counts: from the byte after a leading byte-order mark.
 * Columns count characters (code points); a line ends at LF, CR LF or a lone CR. A position past
 * the end is taken as the end.
 */
function lineAndColumn(document, position) {
  const bytes = typeof document === 'string' ? Buffer.from(document, 'utf8') : document;
  return placeInBytes(bytes, markLength(bytes) + position);
}

/** Line and column of byte `offset` of a file's UTF-8 bytes, counted from the file's start. */
function placeInBytes(bytes, offset) {
  const start = markLength(bytes);
  const end = Math.min(bytes.length, Math.max(start, offset));
  let line = 1;
  let lineStart = start;
  for (let i = start; i < end; i++) {
    const b = bytes[i];
    if (b === 0x0a || (b === 0x0d && bytes[i + 1] !== 0x0a)) {
      line += 1;
      lineStart = i + 1;
    }
  }
  let column = 1;
  for (let i = lineStart; i < end; i++) {
    if ((bytes[i] & 0xc0) !== 0x80) column += 1;
  }
  return { line, column };
}

module.exports = { positionIn, lineAndColumn, placeInBytes, INPUT_CONTEXT };
