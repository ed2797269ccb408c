#pragma once
// The XML pull reader: events over an in-memory UTF-8 buffer, with byte positions.
//
// Settings are fixed: text is trimmed of space/TAB/CR/LF, empty-element tags are reported as
// such, end tags must match the open element, a leading UTF-8 byte-order mark is skipped (and
// positions count from the byte after it), comments are not checked, no namespace processing.
// Two rules of XML's well-formedness are enforced as the input is read, each a final error:
// after the root element only comments, processing instructions and white space may follow,
// and control characters other than TAB, LF and CR are refused in text, CDATA and tag names
// (AttributeIterator refuses them in attribute names and values).

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cadenza::xml {

enum class EventKind : std::uint8_t {
  StartTag,
  EmptyTag,
  EndTag,
  Text,
  CData,
  Comment,
  Declaration,
  ProcessingInstruction,
  DocType,
  EndOfInput,
  Error,  // error_message() says what; syntax errors are final (every later read is EndOfInput)
};

struct Event {
  EventKind kind = EventKind::EndOfInput;
  // Text: whether the raw text holds a '&' or a byte above 0x7F, found by the scan for its end,
  // so that consumers need not scan it again. False for every other kind.
  bool has_ampersand = false;
  bool has_non_ascii = false;
  // StartTag/EmptyTag: the tag content after '<' (without the '/' of an empty-element tag);
  // EndTag: the name after "</" without trailing whitespace;
  // Text: the raw text, trimmed, references not expanded;
  // CData, Comment, Declaration, ProcessingInstruction, DocType: their content.
  std::string_view content;
  // StartTag/EmptyTag: length of the element name at the front of content.
  std::size_t name_length = 0;

  std::string_view name() const {
    return kind == EventKind::EndTag ? content : std::string_view(content.data(), name_length);
  }
};

class Reader {
 public:
  // The reader views the document; the caller keeps it alive and unchanged.
  explicit Reader(std::string_view document);

  Event next();
  // next(), handing the event to visit and returning what it returns. Plain tags and text are
  // read inline here, so a consumer that switches on the event's kind gets that switch folded
  // into the reader's own branches.
  template <class Visit>
  decltype(auto) read(Visit&& visit);

  // Bytes consumed so far (after a text event: the offset of the '<' that ends it).
  std::size_t position() const { return pos_; }
  // Offset where the last syntax or ill-formed error was found (0 before any).
  std::size_t error_position() const { return err_; }
  // Full text of the last Error event: "syntax error: ..." or "ill-formed document: ...".
  const std::string& error_message() const { return error_; }
  // error_message() followed by " at position {error_position()}".
  std::string located_error_message() const;
  // The document as read, after a byte-order mark: positions are offsets into it.
  std::string_view document() const { return doc_; }
  // Offset in document() of a view into it (an event's content, an attribute).
  std::size_t offset_of(std::string_view part) const {
    return static_cast<std::size_t>(part.data() - doc_.data());
  }
  // Elements opened by start tags and not yet closed.
  std::size_t open_elements() const { return stack_.size(); }
  // Their names, outermost first.
  std::vector<std::string_view> open_element_names() const;

 private:
  // read() reads plain start, empty-element and end tags and text itself; these read the rest.
  Event read_markup(std::size_t lt);
  Event read_bang(std::size_t lt);
  Event read_processing_instruction(std::size_t lt);
  Event read_start_tag(std::size_t lt);
  Event read_end_tag(std::size_t lt);
  // Offset of the '>' ending a tag whose content starts at from ('>' inside quotes skipped),
  // or npos.
  std::size_t find_tag_end(std::size_t from) const;
  // Syntax errors are final: pos_ becomes at_pos and every later read is EndOfInput.
  Event fail_syntax(std::size_t err_at, std::size_t at_pos, const char* detail);
  Event fail_ill_formed(std::size_t err_at, std::string detail);
  // A well-formedness error after which nothing more is read: content after the root element,
  // a forbidden control character at err_at.
  Event fail_final(std::size_t err_at, std::string detail);
  Event fail_after_root(std::size_t at);
  Event fail_control(std::size_t at);
  // Once stop_ is set: what may follow the root element, or end of input.
  Event read_after_root();

  std::string_view doc_;  // the document after a byte-order mark
  std::size_t pos_ = 0;
  std::size_t err_ = 0;
  // Set once the root element is closed (only comments, processing instructions and white
  // space may follow), and at the end (every read is end of input): one test per read.
  enum class Stop : std::uint8_t { None, AfterRoot, Finished };
  Stop stop_ = Stop::None;
  std::string error_;
  struct OpenElement {
    std::string_view name;
    bool plain;  // the name holds no quote, so "</name>" can be matched without a scan
  };
  std::vector<OpenElement> stack_;
};

struct Attribute {
  std::string_view name;
  std::string_view value;  // raw bytes between the quotes, references not expanded
};

// Iterates the attributes of a start or empty-element tag, duplicate names reported.
// Linear in the number of attributes; no allocation for tags with few attributes.
class AttributeIterator {
 public:
  enum class Step : std::uint8_t { Attribute, End, Error };

  // Positions in the error texts are content_offset plus the index into the tag content, so
  // given the tag content's offset in the document (Reader::offset_of) they are document
  // offsets; with 0 they count from the element name.
  explicit AttributeIterator(const Event& tag, std::size_t content_offset = 0);

  Step next(Attribute& out);
  // The attribute detail of the last Error step, e.g.
  // "position 8: duplicated attribute, previous declaration at position 2".
  const std::string& error() const { return error_; }

 private:
  // Trivial, so that the inline slots cost nothing to construct.
  struct Seen {
    const char* data;  // nullptr: a free slot of table_ (keys are never empty)
    std::size_t size;
    std::size_t position;
    std::string_view key() const { return {data, size}; }
  };
  // Records key at position; returns the position of an earlier equal key, or npos.
  std::size_t remember(std::string_view key, std::size_t position);
  void insert_into_table(const Seen& seen);
  std::size_t skip_value(std::size_t from) const;

  void fail(std::size_t at, std::string_view detail);
  Step fail_control(std::size_t at);  // a forbidden control byte at content index at

  std::string_view content_;
  std::size_t base_;
  std::size_t at_;
  std::string error_;
  // The first keys are compared linearly; beyond them every key goes into an
  // open-addressing hash table, so that huge tags stay linear.
  static constexpr std::size_t kInlineKeys = 8;
  std::array<Seen, kInlineKeys> few_;  // only the first few_count_ are set
  std::size_t few_count_ = 0;
  std::vector<Seen> table_;  // size a power of two, at most half full
  std::size_t table_count_ = 0;
};

inline bool is_ws4(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace cadenza::xml

#include "xml/reader_scan.h"

namespace cadenza::xml {

template <class Visit>
[[gnu::always_inline]] inline decltype(auto) Reader::read(Visit&& visit) {
  if (stop_ != Stop::None) [[unlikely]] return visit(read_after_root());
  const char* d = doc_.data();
  const std::size_t n = doc_.size();
  // After a tag the next byte is mostly '<' or text: no scan for those.
  std::size_t p = pos_;
  if (p < n && static_cast<unsigned char>(d[p]) <= 0x20) p = detail::skip_ws4(d, p, n);
  if (p == n) {
    pos_ = n;
    stop_ = Stop::Finished;
    return visit(Event{});
  }
  if (d[p] == '<') {
    // The common tags are read here, everything else out of line.
    if (p + 1 < n) {
      const char c = d[p + 1];
      if (c == '/') {
        // "</name>" for the innermost element. Its name holds no quote and so no '>', which
        // makes this '>' the one the general scan would find.
        const std::size_t start = p + 2;
        if (!stack_.empty()) {
          const OpenElement& open = stack_.back();
          const std::size_t len = open.name.size();
          if (open.plain && n - start > len && d[start + len] == '>' &&
              detail::same_name(d + start, open.name.data(), len, n - start)) {
            pos_ = start + len + 1;
            stack_.pop_back();
            if (stack_.empty()) [[unlikely]] stop_ = Stop::AfterRoot;
            Event event;
            event.kind = EventKind::EndTag;
            event.content = std::string_view(d + start, len);
            return visit(event);
          }
        }
        return visit(read_end_tag(p));
      }
      if (c != '!' && c != '?') {
        // A tag whose name runs to its '>': no attributes, no quotes, no whitespace.
        const std::size_t gt = detail::find_first<detail::NameStop>(d, p + 1, n);
        if (gt != n && d[gt] == '>') {
          pos_ = gt + 1;
          // The name goes on the stack from registers, before the event is built in memory
          // (reading it back from there would stall on the store of its two halves).
          const std::size_t length = gt - (p + 1);
          Event event;
          if (length != 0 && d[gt - 1] == '/') {
            if (stack_.empty()) [[unlikely]] stop_ = Stop::AfterRoot;
            event.kind = EventKind::EmptyTag;
            event.content = std::string_view(d + p + 1, length - 1);
            event.name_length = length - 1;
            return visit(event);
          }
          const std::string_view name(d + p + 1, length);
          stack_.push_back(OpenElement{name, true});
          event.kind = EventKind::StartTag;
          event.content = name;
          event.name_length = length;
          return visit(event);
        }
        return visit(read_start_tag(p));
      }
    }
    return visit(read_markup(p));
  }

  // Text up to the next '<'; p is not whitespace, so the trimmed text is never empty.
  Event event;
  event.kind = EventKind::Text;
  bool control = false;
  const std::size_t lt = detail::text_end(d, p, n, event, control);
  if (control) [[unlikely]] return visit(fail_control(lt));
  std::size_t end = lt;
  while (is_ws4(d[end - 1])) --end;
  pos_ = lt;  // the '<' is not counted until its markup is read
  event.content = std::string_view(d + p, end - p);
  return visit(event);
}

}  // namespace cadenza::xml
