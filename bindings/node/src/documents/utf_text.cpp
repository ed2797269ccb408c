#include "documents/utf_text.h"

#include <cstring>
#include <utility>

#include "util/latin1.h"
#include "util/utf16.h"

namespace cadenza::node {

Utf8Text Utf8Text::with_capacity(std::size_t capacity) {
  Utf8Text text;
  // One byte more: room for a terminator.
  text.block_ = LargeBlock(capacity + 1);
  return text;
}

void Utf8Text::finish(std::size_t size) {
  size_ = size;
  block_.shrink(size + 1);
}

Utf8Text Utf8Text::from_utf16(Utf16Text text) {
  const std::size_t count = text.size();
  const Utf16Conversion done = utf16_to_utf8_in_place(text.data(), count);
  Utf8Text out;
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
  out.block_ = std::move(text.block_);
  out.finish(latin1_to_utf8_in_place(out.buffer(), text.size()));
  return out;
}

Utf8Text Utf8Text::from_units(CopiedUnits units) {
  if (auto* latin1 = std::get_if<Latin1Text>(&units)) return from_latin1(std::move(*latin1));
  return from_utf16(std::get<Utf16Text>(std::move(units)));
}

}  // namespace cadenza::node
