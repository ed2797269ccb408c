#pragma once
// An element's character data, as XML defines it: every text and CDATA section up to its next
// tag, across comments and processing instructions. The reader trims each text at the markup
// around it and reports no whitespace-only text, so "Rock <!-- c --> Roll" comes as the texts
// "Rock" and "Roll". CharacterRun gives back the whitespace between two pieces of one run: a
// consumer that appends the gaps and pieces and trims the whole reads "Rock  Roll". Whitespace
// next to a tag is not part of any gap, so text that no comment, processing instruction or
// CDATA section splits reads exactly as the reader reports it.

#include <string_view>

#include "xml/reader.h"

namespace cadenza::xml {

class CharacterRun {
 public:
  // For a text event, given its content: the whitespace between the CDATA section, comment or
  // processing instruction just before it and the text (empty when none is).
  std::string_view gap_before_text(std::string_view text) {
    std::string_view gap;
    if (markup_end_ != nullptr) [[unlikely]] {
      gap = whitespace_between(markup_end_, text.data());
      markup_end_ = nullptr;
    }
    text_end_ = text.data() + text.size();
    return gap;
  }

  // For a CDATA, comment, processing instruction or declaration event: the whitespace between
  // the piece just before it (a text or such markup) and it. Tags need no call: the bytes of a
  // tag between two pieces tell that they are not one run.
  std::string_view gap_before_markup(const Event& event) {
    const char* start = event.content.data() - markup_opener_length(event.kind);
    const char* previous = text_end_;
    if (previous == nullptr || (markup_end_ != nullptr && markup_end_ > previous)) {
      previous = markup_end_;
    }
    markup_end_ = event.content.data() + event.content.size() + markup_closer_length(event.kind);
    return previous == nullptr ? std::string_view{} : whitespace_between(previous, start);
  }

 private:
  // The bytes from from to to when they are only white space (no event lies between), else
  // none. Stops at the first other byte, so the cost is that of the white space.
  static std::string_view whitespace_between(const char* from, const char* to) {
    const char* p = from;
    while (p < to && is_ws4(*p)) ++p;
    if (p != to) return {};
    return std::string_view(from, static_cast<std::size_t>(to - from));
  }
  static std::size_t markup_opener_length(EventKind kind) {
    switch (kind) {
      case EventKind::CData: return 9;    // <![CDATA[
      case EventKind::Comment: return 4;  // <!--
      default: return 2;                  // <?
    }
  }
  static std::size_t markup_closer_length(EventKind kind) {
    return kind == EventKind::CData || kind == EventKind::Comment ? 3 : 2;  // ]]> --> ?>
  }

  const char* text_end_ = nullptr;    // just past the last text
  const char* markup_end_ = nullptr;  // just past the last such markup, until a text follows
};

}  // namespace cadenza::xml
