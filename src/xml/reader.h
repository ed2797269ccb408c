#pragma once
// The XML pull reader: events over an in-memory UTF-8 buffer, with byte positions.
//
// Settings are fixed: text is trimmed of space/TAB/CR/LF, empty-element tags are reported as
// such, end tags must match the open element, a leading UTF-8 byte-order mark is skipped (and
// positions count from the byte after it), comments are not checked, no namespace processing.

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
  // StartTag/EmptyTag: the tag content after '<' (without the '/' of an empty-element tag);
  // EndTag: the name after "</" without trailing whitespace;
  // Text: the raw text, trimmed, references not expanded;
  // CData, Comment, Declaration, ProcessingInstruction, DocType: their content.
  std::string_view content;
  // StartTag/EmptyTag: length of the element name at the front of content.
  std::size_t name_length = 0;

  std::string_view name() const {
    return kind == EventKind::EndTag ? content : content.substr(0, name_length);
  }
};

class Reader {
 public:
  // The reader views the document; the caller keeps it alive and unchanged.
  explicit Reader(std::string_view document);

  Event next();

  // Bytes consumed so far (after a text event: the offset of the '<' that ends it).
  std::size_t position() const { return pos_; }
  // Offset where the last syntax or ill-formed error was found (0 before any).
  std::size_t error_position() const { return err_; }
  // Full text of the last Error event: "syntax error: ..." or "ill-formed document: ...".
  const std::string& error_message() const { return error_; }
  // Elements opened by start tags and not yet closed.
  std::size_t open_elements() const { return stack_.size(); }

 private:
  Event fail_syntax(std::size_t at, const char* detail);
  Event fail_ill_formed(std::size_t err_at, std::string detail);

  std::string_view doc_;  // the document after a byte-order mark
  std::size_t pos_ = 0;
  std::size_t err_ = 0;
  bool finished_ = false;
  std::string error_;
  std::vector<std::string_view> stack_;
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

  explicit AttributeIterator(const Event& tag);

  Step next(Attribute& out);
  // The attribute detail of the last Error step, e.g.
  // "position 8: duplicated attribute, previous declaration at position 2".
  const std::string& error() const { return error_; }

 private:
  bool is_duplicate(std::string_view key, std::size_t at);

  std::string_view content_;
  std::size_t at_;
  std::string error_;
  struct Seen {
    std::string_view key;
    std::size_t position;
  };
  std::vector<Seen> seen_;  // see reader.cpp for how lookups stay linear
};

inline bool is_ws4(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace cadenza::xml
