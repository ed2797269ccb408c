#pragma once
// Owned text blocks for documents taken out of JavaScript strings (js_text.h reads them).
// Plain C++: the conversion runs on the worker that parses.

#include <cstddef>
#include <optional>
#include <string_view>
#include <variant>

#include "documents/large_block.h"
#include "model/error.h"

namespace cadenza::node {

// The code units of a JavaScript string, Unit char16_t (UTF-16) or char (Latin-1, for a string
// none of whose units is above U+00FF: half of what its UTF-16 takes to copy), in a block of two
// bytes a unit and two more: room for the terminator that Node-API writes and, for Latin-1, for
// the UTF-8 made in the same block (two bytes a unit at most). Move-only.
template <class Unit>
class UnitText {
 public:
  UnitText() = default;
  // The bytes of the block for size units, whichever the unit.
  static std::size_t block_bytes(std::size_t size) { return 2 * (size + 1); }
  static UnitText with_size(std::size_t size) {
    UnitText text;
    text.block_ = LargeBlock(block_bytes(size));
    text.size_ = size;
    return text;
  }
  Unit* data() const { return static_cast<Unit*>(block_.data()); }
  std::size_t size() const { return size_; }

 private:
  friend class Utf8Text;
  LargeBlock block_;
  std::size_t size_ = 0;
};

using Utf16Text = UnitText<char16_t>;
using Latin1Text = UnitText<char>;

// A string's code units as parse copies them on the JavaScript thread, for the worker to make
// UTF-8 of: Latin-1 when they all fit one byte, else UTF-16.
using CopiedUnits = std::variant<Latin1Text, Utf16Text>;

// UTF-8 bytes in one block, written once: no zero fill first, as a std::string's would be; or
// bytes borrowed in place for the length of a synchronous call (a Uint8Array's). Texts made from
// a string's code units are valid UTF-8; bytes handed over as such are unchecked until
// check_utf8 has seen them. Move-only.
class Utf8Text {
 public:
  Utf8Text() = default;
  // bytes read in place: they must outlive the text.
  static Utf8Text borrowed(std::string_view bytes);
  // A copy of bytes in a block of its own.
  static Utf8Text copy_of(std::string_view bytes);
  // The UTF-8 of the units, as V8 writes it (lone surrogates become U+FFFD), mostly written
  // over the units themselves: a parse then touches fresh memory for the units only.
  static Utf8Text from_utf16(Utf16Text text);
  // The UTF-8 of Latin-1 bytes, in their own block.
  static Utf8Text from_latin1(Latin1Text text);
  static Utf8Text from_units(CopiedUnits units);
  // A block of capacity bytes to write into (pages never written never become resident),
  // then finish() with the bytes written.
  static Utf8Text with_capacity(std::size_t capacity);
  char* buffer() const { return static_cast<char*>(block_.data()); }
  void finish(std::size_t size);

  std::string_view view() const { return {borrowed_ != nullptr ? borrowed_ : buffer(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Bytes from a Uint8Array: not known to be UTF-8.
  bool unchecked() const { return unchecked_; }

 private:
  LargeBlock block_;
  const char* borrowed_ = nullptr;
  std::size_t size_ = 0;
  bool unchecked_ = false;
};

// A document copied for work on a worker: a string's code units (made UTF-8 there) or bytes.
using CopiedDocument = std::variant<CopiedUnits, Utf8Text>;
Utf8Text utf8_of(CopiedDocument document);

// Bytes that are not UTF-8 as a parse failure that names the byte offset, or nothing.
std::optional<ParseError> check_utf8(std::string_view bytes);

// A Uint8Array that starts with a UTF-16 byte-order mark (FF FE little-endian, FE FF
// big-endian): its UTF-8 without the mark, lone surrogates as U+FFFD; an odd byte count fails.
// Nothing for other bytes.
std::optional<Result<Utf8Text>> utf8_of_utf16_bytes(std::string_view bytes);

}  // namespace cadenza::node
