#pragma once
// JsMessage as a tape for the JavaScript decoder, the summary's records reshaped into the
// result's keys as they are written: the short texts joined in two strings (Latin-1 and UTF-16),
// the long ones in JSON arrays, each recurring long text once, the structure as a list of codes,
// the numbers as a list of doubles, and the shapes (key lists) of the objects. Plain C++, so
// that parse writes it on a worker thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "facade/js_message.h"

namespace cadenza::node {

// Codes of the tape, read by the decoder (decoder.js).
enum class TapeCode : std::uint32_t {
  Text = 0,     // then the text's length in characters; the text is next in `texts`
  Number = 1,   // the value is next in `numbers`
  Null = 2,
  False = 3,
  True = 4,
  Array = 5,    // then the length, then the elements
  Shaped = 6,   // then a shape index, then one value per key of the shape
  Keyed = 7,     // then the member count, then key and value per member
  LongText = 8,  // the next string of `side`
  Repeat = 9,    // then the ordinal of an earlier LongText (from 0, in tape order)
  WideText = 10,  // then the length in UTF-16 code units; the text is next in `wide_texts`
  KeyedRecords = 11,  // as Keyed, each value a small record (the resources by reference)
  KeptText = 12,     // as Text, and the decoder keeps the string for ShortRepeat codes
  ShortRepeat = 13,  // then the ordinal of an earlier KeptText (from 0, in tape order)
};

// Texts of at least this many UTF-16 code units travel in the side JSON array. V8 makes a
// shorter slice of a string by copying it, a longer one as a view that keeps the whole string
// alive: a title kept by the caller would hold every text of the document.
inline constexpr std::uint32_t kLongTextUnits = 13;

struct TapeShape {
  std::string signature;          // identifies the key list across calls
  std::vector<std::string> keys;  // in property order
};

// The side JSON is cut into arrays of about this many bytes, parsed as the decoder reaches
// them, so that no single JSON.parse of a large result holds the JavaScript thread long.
inline constexpr std::size_t kSideSegmentBytes = 64 * 1024;

struct Tape {
  // The short texts, one after the other: in Latin-1 those whose characters all fit one byte,
  // the others in UTF-16. V8 copies both into strings as they are and keeps the first kind
  // one byte per character, as JSON.parse would, where UTF-8 it would have to decode.
  std::string texts;
  std::u16string wide_texts;
  // JSON arrays of the long texts, in the order the decoder takes them.
  std::vector<std::string> side;
  bool ascii = true;  // no byte of side is above 0x7F
  std::vector<std::uint32_t> codes;
  std::vector<double> numbers;
  std::vector<TapeShape> shapes;  // indexed by the Shaped codes of this tape
};

// Where a message's tree goes: into its own tape (raw is null on the message's tape, and the
// caller sets it from the tree's tape), or on the message's tape itself.
enum class TreeTape : bool { Apart, Inline };

Tape result_tape(const JsMessage& message, TreeTape tree = TreeTape::Inline);

// A message's tree alone, as one value.
Tape tree_tape(const tree::Tree& tree);

// A validation report alone (validate and validateSync).
Tape report_tape(const validate::Report& report);

}  // namespace cadenza::node
