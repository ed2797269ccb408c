'use strict';
// Turns a file's bytes into the document handed to the parser: UTF-8 bytes as they are (checked
// here, so that a fault names the file's byte), or the text of a file that starts with a UTF-16
// byte-order mark. A UTF-8 byte-order mark stays; the parser skips it.

const { isUtf8 } = require('buffer');

const UTF8 = new TextDecoder('utf-8', { fatal: true, ignoreBOM: true });
// ignoreBOM false: the UTF-16 mark is consumed, so the text starts at the root of the document.
const UTF16LE = new TextDecoder('utf-16le', { fatal: true });
const UTF16BE = new TextDecoder('utf-16be', { fatal: true });

/** `position`: the byte offset of the fault in the file, when there is one. */
class DecodeError extends Error {
  constructor(message, position) {
    super(message);
    this.position = position;
  }
}

/** { input, encoding }: input is a Buffer of UTF-8 or, for UTF-16, a string. */
function decodeDocument(bytes) {
  if (bytes.length >= 2 && bytes[0] === 0xff && bytes[1] === 0xfe) {
    return { input: decodeUtf16(UTF16LE, bytes, 'UTF-16LE'), encoding: 'UTF-16LE' };
  }
  if (bytes.length >= 2 && bytes[0] === 0xfe && bytes[1] === 0xff) {
    return { input: decodeUtf16(UTF16BE, bytes, 'UTF-16BE'), encoding: 'UTF-16BE' };
  }
  // "<" next to a zero byte is UTF-16 without its mark; as UTF-8 it would only give a puzzling
  // XML error, since U+0000 may not appear in XML.
  if (bytes.length >= 2 && ((bytes[0] === 0x3c && bytes[1] === 0) || (bytes[0] === 0 && bytes[1] === 0x3c))) {
    throw new DecodeError('looks like UTF-16 without a byte-order mark; save it as UTF-8, or as UTF-16 with a byte-order mark');
  }
  // The parser reads the bytes in place; without isUtf8 (Node before 18.14) the text is handed over.
  if (isUtf8 && isUtf8(bytes)) return { input: bytes, encoding: 'UTF-8' };
  try {
    return { input: UTF8.decode(bytes), encoding: 'UTF-8' };
  } catch (error) {
    if (!isDecodingFault(error)) throw error;
    const position = firstInvalidUtf8(bytes);
    throw new DecodeError(
      `not valid UTF-8 (invalid byte sequence at byte ${position}) and no UTF-16 byte-order mark`, position);
  }
}

function decodeUtf16(decoder, bytes, name) {
  try {
    return decoder.decode(bytes);
  } catch (error) {
    if (!isDecodingFault(error)) throw error;
    const reason = bytes.length % 2 ? 'an odd number of bytes' : 'an unpaired surrogate';
    throw new DecodeError(`starts with a ${name} byte-order mark but is not valid ${name}: ${reason}`);
  }
}

function isDecodingFault(error) {
  return error && error.code === 'ERR_ENCODING_INVALID_ENCODED_DATA';
}

// Offset of the first byte that does not begin a well-formed UTF-8 sequence (no overlongs, no
// surrogates, nothing above U+10FFFF), as TextDecoder judges; only called once decoding failed.
function firstInvalidUtf8(bytes) {
  let i = 0;
  while (i < bytes.length) {
    const b = bytes[i];
    if (b < 0x80) { i += 1; continue; }
    let length;
    let low = 0x80;
    let high = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) length = 2;
    else if (b >= 0xe0 && b <= 0xef) {
      length = 3;
      if (b === 0xe0) low = 0xa0;
      if (b === 0xed) high = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
      length = 4;
      if (b === 0xf0) low = 0x90;
      if (b === 0xf4) high = 0x8f;
    } else return i;
    if (i + length > bytes.length) return i;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return i;
    for (let k = 2; k < length; k++) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xbf) return i;
    }
    i += length;
  }
  return bytes.length;
}

module.exports = { decodeDocument, DecodeError, firstInvalidUtf8 };
