#pragma once
// Owned text blocks for documents taken out of JavaScript strings (js_text.h reads them).
// Plain C++: the conversion runs on the worker that parses.

#include <cstddef>
#include <string_view>
#include <variant>

#include "large_block.h"

namespace cadenza::node {

// The UTF-16 code units of a JavaScript string, in a block with room for one unit more.
// Move-only.
class Utf16Text {
 public:
  Utf16Text() = default;
  static Utf16Text with_size(std::size_t size);
  char16_t* data() const { return static_cast<char16_t*>(block_.data()); }
  std::size_t size() const { return size_; }

 private:
  friend class Utf8Text;
  LargeBlock block_;
  std::size_t size_ = 0;
};

// The Latin-1 bytes of a JavaScript string none of whose code units is above U+00FF (one byte
// per unit, half of what its UTF-16 takes to copy), in a block with room for their UTF-8 (two
// bytes each at most) and a terminator. Move-only.
class Latin1Text {
 public:
  Latin1Text() = default;
  static Latin1Text with_size(std::size_t size);
  char* data() const { return static_cast<char*>(block_.data()); }
  std::size_t size() const { return size_; }

 private:
  friend class Utf8Text;
  LargeBlock block_;
  std::size_t size_ = 0;
};

// A string's code units as parse copies them on the JavaScript thread, for the worker to make
// UTF-8 of: Latin-1 when they all fit one byte, else UTF-16.
using CopiedUnits = std::variant<Latin1Text, Utf16Text>;

// UTF-8 bytes in one block, written once: no zero fill first, as a std::string's would be.
// Move-only.
class Utf8Text {
 public:
  Utf8Text() = default;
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

  std::string_view view() const { return {buffer(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  LargeBlock block_;
  std::size_t size_ = 0;
};

}  // namespace cadenza::node
