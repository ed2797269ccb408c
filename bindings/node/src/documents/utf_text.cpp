/*
 * Turns copied code units or raw bytes into one Utf8Text, reusing the block of the units where it
 * can. Latin-1 and most UTF-16 are rewritten in place; UTF-16 whose UTF-8 would outgrow the units
 * already read moves to a second block. Text made from units leaves here as checked, while
 * borrowed and copied bytes carry the unchecked flag, which tells the caller to run check_utf8
 * before parsing.
 */
#include "documents/utf_text.h"

#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "util/latin1.h"
#include "xml/chars.h"
#include "util/utf16.h"

namespace cadenza::node {

Utf8Text Utf8Text::borrowed(std::string_view bytes) {
  Utf8Text text;
  text.borrowed_ = bytes.data();
  text.size_ = bytes.size();
  text.unchecked_ = true;
  return text;
}

Utf8Text Utf8Text::copy_of(std::string_view bytes) {
  // Copied in one piece on the JavaScript thread: small pages (large_block.h).
  Utf8Text text;
  text.block_ = LargeBlock(bytes.size() + 1, LargeBlock::Pages::Small);
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!bytes.empty()) std::memcpy(text.buffer(), bytes.data(), bytes.size());
  text.finish(bytes.size());
  text.unchecked_ = true;
  return text;
}

Utf8Text Utf8Text::with_capacity(std::size_t capacity) {
  Utf8Text text;
  // One byte more: room for a terminator.
  text.block_ = LargeBlock(capacity + 1);
  return text;
}

// Comes after the last write: shrink may drop the contents of whole pages past the size, and the
// one byte more keeps the terminator's place.
void Utf8Text::finish(std::size_t size) {
  size_ = size;
  block_.shrink(size + 1);
}

Utf8Text Utf8Text::from_utf16(Utf16Text text) {
  const std::size_t count = text.size();
  const Utf16Conversion done = utf16_to_utf8_in_place(text.data(), count);
  Utf8Text out;
  // The conversion stops early when the output would catch up with the input: a unit from U+0800
  // up takes three bytes of UTF-8 but only two in the block.
  if (done.units_read == count) {
    out.block_ = std::move(text.block_);
    out.finish(done.bytes_written);
    return out;
  }
  // The rest would overtake the units still to read: it goes after a copy of what was written.
  out = with_capacity(done.bytes_written + kMaxUtf8PerUtf16 * (count - done.units_read));
  std::memcpy(out.buffer(), text.data(), done.bytes_written);
  out.finish(done.bytes_written + utf16_to_utf8(text.data() + done.units_read,
                                                count - done.units_read,
                                                out.buffer() + done.bytes_written));
  return out;
}

Utf8Text Utf8Text::from_latin1(Latin1Text text) {
  Utf8Text out;
  // Only the block moves, so text.size() below still gives the unit count. Three units of U+00E9
  // sit in a block of 8 bytes and become 6 bytes of UTF-8, with room left for the terminator.
  out.block_ = std::move(text.block_);
  out.finish(latin1_to_utf8_in_place(out.buffer(), text.size()));
  return out;
}

Utf8Text Utf8Text::from_units(CopiedUnits units) {
  if (auto* latin1 = std::get_if<Latin1Text>(&units)) return from_latin1(std::move(*latin1));
  return from_utf16(std::get<Utf16Text>(std::move(units)));
}

Utf8Text utf8_of(CopiedDocument document) {
  if (auto* units = std::get_if<CopiedUnits>(&document)) return Utf8Text::from_units(std::move(*units));
  return std::get<Utf8Text>(std::move(document));
}

std::optional<ParseError> check_utf8(std::string_view bytes) {
  const std::optional<xml::Utf8Fault> fault = xml::find_utf8_fault(bytes);
  if (!fault) return std::nullopt;
  return ParseError(errors::Utf8Error{"not UTF-8 at byte offset " + std::to_string(fault->index) +
                                      " (" + xml::utf8_fault_text(*fault) + ")"});
}

std::optional<Result<Utf8Text>> utf8_of_utf16_bytes(std::string_view bytes) {
  // Too short to hold a mark; the caller gets nothing and treats the bytes as it would any others.
  if (bytes.size() < 2) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  const auto b1 = static_cast<unsigned char>(bytes[1]);
  const bool little = b0 == 0xFF && b1 == 0xFE;
  if (!little && !(b0 == 0xFE && b1 == 0xFF)) return std::nullopt;
  if (bytes.size() % 2 != 0) {
    return Result<Utf8Text>(ParseError(errors::Utf8Error{
        "UTF-16 input of " + std::to_string(bytes.size()) + " bytes: an odd byte count"}));
  }
  // The mark is one unit and is left out: 6 bytes hold 2 units of text.
  const std::size_t count = bytes.size() / 2 - 1;
  const auto units = std::make_unique<char16_t[]>(count == 0 ? 1 : count);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data()) + 2;
  for (std::size_t i = 0; i < count; ++i) {
    // Put together byte by byte, so neither the alignment of the input nor the byte order of the
    // machine matters. After FF FE the bytes 41 00 give 0x0041, as 00 41 do after FE FF.
    const unsigned lo = little ? s[2 * i] : s[2 * i + 1];
    const unsigned hi = little ? s[2 * i + 1] : s[2 * i];
    units[i] = static_cast<char16_t>(hi << 8 | lo);
  }
  Utf8Text text = Utf8Text::with_capacity(kMaxUtf8PerUtf16 * count);
  text.finish(utf16_to_utf8(units.get(), count, text.buffer()));
  return Result<Utf8Text>(std::move(text));
}

}  // namespace cadenza::node
