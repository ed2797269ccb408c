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
  // A tag (or a document type declaration) ends the run.
  void end() { end_ = nullptr; }

  // For a text, CDATA, comment, processing instruction or declaration event, in document
  // order: the whitespace between the previous piece of the run and this event (empty when
  // the run begins here). The event joins the run.
  std::string_view gap_before(const Event& event) {
    if (event.kind == EventKind::Text) return gap_before_text(event.content);
    return gap(event.content.data() - markup_opener_length(event.kind),
               event.content.data() + event.content.size() + markup_closer_length(event.kind));
  }
  // gap_before for a text event, given its content.
  std::string_view gap_before_text(std::string_view text) {
    return gap(text.data(), text.data() + text.size());
  }

 private:
  static std::size_t markup_opener_length(EventKind kind) {
    switch (kind) {
      case EventKind::CData: return 9;    // <![CDATA[
      case EventKind::Comment: return 4;  // <!--
      case EventKind::ProcessingInstruction:
      case EventKind::Declaration: return 2;  // <?
      default: return 0;
    }
  }
  static std::size_t markup_closer_length(EventKind kind) {
    switch (kind) {
      case EventKind::CData:
      case EventKind::Comment: return 3;  // ]]> -->
      case EventKind::ProcessingInstruction:
      case EventKind::Declaration: return 2;  // ?>
      default: return 0;
    }
  }

  std::string_view gap(const char* start, const char* new_end) {
    const char* end = end_;
    end_ = new_end;
    if (end == nullptr || end == start) return {};
    return std::string_view(end, static_cast<std::size_t>(start - end));
  }

  const char* end_ = nullptr;  // just past the run's last piece; nullptr: no run is open
};

}  // namespace cadenza::xml
