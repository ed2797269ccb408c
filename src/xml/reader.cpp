/*
 * Splits an XML document into events that hold views into the document rather than copies.
 * read_markup looks at the byte after '<' and picks the method for that markup; pos_ moves past
 * what was read, stack_ keeps the names of the open elements, and stop_ tells when the root has
 * closed or reading has ended. AttributeIterator walks the content of a tag event separately, with
 * its own position and record of keys. Failures give an Error event: those that set Stop::Finished
 * end the reading, while the others leave pos_ past the markup so that the next call can go on.
 */
#include "xml/reader.h"

#include <algorithm>
#include <cstring>

#include "util/keyed_hash.h"
#include "xml/chars.h"
#include "xml/reader_scan.h"
#include "xml/scan.h"

namespace cadenza::xml {
namespace {

constexpr std::size_t npos = std::string_view::npos;

constexpr const char* kUnknownBang = "unknown or missed symbol in markup";
constexpr const char* kPiNotClosed =
    "processing instruction or xml declaration not closed: `?>` not found before end of input";
constexpr const char* kCommentNotClosed = "comment not closed: `-->` not found before end of input";
constexpr const char* kDocTypeNotClosed = "DOCTYPE not closed: `>` not found before end of input";
constexpr const char* kCDataNotClosed = "CDATA not closed: `]]>` not found before end of input";
constexpr const char* kTagNotClosed = "tag not closed: `>` not found before end of input";

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kCDataOpen = "<![CDATA[";

using detail::NameStop;
using detail::TagStop;
using scan::find_first;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view upper) {
  if (a.size() != upper.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// Names inside messages are shown decoded; a name that is not UTF-8 shows as empty.
std::string shown(std::string_view name) {
  return is_valid_utf8(name) ? std::string(name) : std::string();
}

std::string position_text(std::size_t pos) { return "position " + std::to_string(pos) + ": "; }

// "0x1 character is not permitted in XML", as for a character reference to it.
std::string control_detail(unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string detail = "0x";
  if (c >= 0x10) detail += kHex[c >> 4];
  detail += kHex[c & 0xF];
  detail += " character is not permitted in XML";
  return detail;
}

// Offset of the first forbidden control byte in bytes, or npos.
std::size_t find_control(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (detail::is_forbidden_control(static_cast<unsigned char>(bytes[i]))) return i;
  }
  return npos;
}

Event make_event(EventKind kind, std::string_view content, std::size_t name_length = 0) {
  Event event;
  event.kind = kind;
  event.content = content;
  event.name_length = name_length;
  return event;
}

}  // namespace

namespace detail {

[[gnu::noinline]] std::size_t text_end_after_stop(const char* d, std::size_t i, std::size_t n,
                                                  Event& event, bool& control) {
  // i is a stop of TextStop other than '<': TAB, LF or CR go on with the same scan.
  auto ends = [&](std::size_t at) {
    if (at == n || d[at] == '<') return true;
    control = is_forbidden_control(static_cast<unsigned char>(d[at]));
    return control;
  };
  if (static_cast<unsigned char>(d[i]) < 0x20) {
    if (ends(i)) return i;
    i = next_text_stop<TextStop>(d, i + 1, n);
    if (ends(i)) return i;
  }
  if (d[i] == '&') {
    event.has_ampersand = true;
    i = next_text_stop<LessNonAsciiOrLow>(d, i + 1, n);
    if (ends(i)) return i;
    event.has_non_ascii = true;
  } else {
    event.has_non_ascii = true;
    i = next_text_stop<LessAmpersandOrLow>(d, i + 1, n);
    if (ends(i)) return i;
    event.has_ampersand = true;
  }
  i = next_text_stop<LessOrLow>(d, i + 1, n);
  // Called for its effect on control alone, since this stop ends the text either way.
  ends(i);
  return i;
}

}  // namespace detail

// Positions count from after the byte-order mark. doc_ and the names on stack_ are views, so the
// document must outlive the reader and its events.
Reader::Reader(std::string_view document) : doc_(document) {
  if (doc_.substr(0, kBom.size()) == kBom) doc_.remove_prefix(kBom.size());
  stack_.reserve(32);
}

// Comment, CDATA or DOCTYPE. Each first finds its terminator; a wrong opener fails after it.
[[gnu::noinline]] Event Reader::read_bang(std::size_t lt) {
  const std::size_t n = doc_.size();
  if (lt + 2 >= n) return fail_syntax(lt, lt + 1, kUnknownBang);
  switch (doc_[lt + 2]) {
    case '[': {
      const std::size_t end = doc_.find("]]>", lt + 3);
      if (end == npos) return fail_syntax(lt, n, kCDataNotClosed);
      // The opener is compared as a whole and in upper case; a document that ends too early
      // compares unequal rather than being read past its end.
      if (doc_.compare(lt, kCDataOpen.size(), kCDataOpen) != 0) {
        return fail_syntax(lt, end + 3, kCDataNotClosed);
      }
      // The opener holds no ']', so the terminator cannot lie before start, and an empty section
      // gives an empty content.
      const std::size_t start = lt + kCDataOpen.size();
      const std::string_view content = doc_.substr(start, end - start);
      if (const std::size_t bad = find_control(content); bad != npos) {
        return fail_control(start + bad);
      }
      pos_ = end + 3;
      return make_event(EventKind::CData, content);
    }
    case '-': {
      // Searching from lt + 4 keeps the "--" of "<!--" from closing the comment.
      const std::size_t end = doc_.find("-->", lt + 4);
      if (end == npos) return fail_syntax(lt, n, kCommentNotClosed);
      // A terminator found at lt + 4 or later proves that lt + 3 is inside the document, which is
      // why this test comes second.
      if (doc_[lt + 3] != '-') return fail_syntax(lt, end + 3, kCommentNotClosed);
      pos_ = end + 3;
      return make_event(EventKind::Comment, doc_.substr(lt + 4, end - (lt + 4)));
    }
    case 'D':
    case 'd': {
      // The DOCTYPE ends at the '>' that balances the '<'s of its internal subset; quotes and
      // comments inside it are not understood.
      std::size_t depth = 0;
      std::size_t gt = npos;
      // In <!DOCTYPE a [<!ELEMENT b ANY>]> the inner '<' raises depth to 1, its '>' brings it back
      // to 0, and the last '>' is the one taken.
      for (std::size_t i = lt + 2; i < n; ++i) {
        if (doc_[i] == '<') {
          ++depth;
        } else if (doc_[i] == '>') {
          if (depth == 0) {
            gt = i;
            break;
          }
          --depth;
        }
      }
      if (gt == npos) return fail_syntax(lt, n, kDocTypeNotClosed);
      constexpr std::string_view kWord = "DOCTYPE";
      if (gt - (lt + 2) < kWord.size() ||
          !equals_ignoring_ascii_case(doc_.substr(lt + 2, kWord.size()), kWord)) {
        return fail_syntax(lt, gt + 1, kDocTypeNotClosed);
      }
      // Moved before the name is looked for: a missing name is an error that does not end the
      // reading, and the next call must start after this declaration.
      pos_ = gt + 1;
      std::size_t start = lt + 2 + kWord.size();
      while (start < gt && is_ws4(doc_[start])) ++start;
      if (start == gt) {
        return fail_ill_formed(
            gt, "`<!DOCTYPE>` declaration does not contain a name of a document type");
      }
      return make_event(EventKind::DocType, doc_.substr(start, gt - start));
    }
    default:
      return fail_syntax(lt, lt + 1, kUnknownBang);
  }
}

[[gnu::noinline]] Event Reader::read_processing_instruction(std::size_t lt) {
  // The '?' right after '<' cannot be the one of "?>": "<?>" is unclosed.
  const std::size_t end = doc_.find("?>", lt + 2);
  if (end == npos) return fail_syntax(lt, doc_.size(), kPiNotClosed);
  pos_ = end + 2;
  const std::string_view content = doc_.substr(lt + 2, end - (lt + 2));
  // The target must be exactly "xml", so <?xml-stylesheet ...?> stays a processing instruction.
  const bool declaration =
      content.substr(0, 3) == "xml" && (content.size() == 3 || is_ws4(content[3]));
  return make_event(declaration ? EventKind::Declaration : EventKind::ProcessingInstruction, content);
}

// Returns the index of the first '>' outside quotes, or npos. In <a b="x>y"> the '>' after x is
// jumped over with its quoted run; a quote that never closes gives npos even if a '>' follows it.
std::size_t Reader::find_tag_end(std::size_t from) const {
  const std::size_t n = doc_.size();
  const char* d = doc_.data();
  std::size_t i = from;
  for (;;) {
    i = find_first<TagStop>(d, i, n);
    if (i == n) return npos;
    if (d[i] == '>') return i;
    // A quote opens a run that only the same quote closes, wherever it stands in the tag.
    const void* close = std::memchr(d + i + 1, d[i], n - i - 1);
    if (!close) return npos;
    i = static_cast<std::size_t>(static_cast<const char*>(close) - d) + 1;
  }
}

[[gnu::noinline]] Event Reader::read_start_tag(std::size_t lt) {
  const std::size_t n = doc_.size();
  const char* d = doc_.data();
  // One scan finds the end of the name and, for tags without attributes, the '>'.
  std::size_t i = lt + 1;
  // Stays npos when a quote comes before any white space or '>', which tells the code below to
  // look for the end of the name again.
  std::size_t name_end = npos;
  std::size_t gt = npos;
  bool plain = true;  // no quote in the name
  for (;;) {
    i = find_first<NameStop>(d, i, n);
    if (i == n) break;
    if (d[i] == '>') {
      name_end = gt = i;
      break;
    }
    if (is_ws4(d[i]) || d[i] == '"' || d[i] == '\'') {
      if (is_ws4(d[i])) {
        name_end = i;
      } else {
        plain = false;
      }
      // Starts at the stop itself, not after it, so that a quote found there opens its run.
      gt = find_tag_end(i);
      break;
    }
    return fail_control(i);  // any other stop is a control character XML forbids
  }
  if (gt == npos) return fail_syntax(lt, n, kTagNotClosed);
  pos_ = gt + 1;
  Event event = make_event(EventKind::StartTag, doc_.substr(lt + 1, gt - (lt + 1)));
  // content is empty for "<>", and back() must not be called on an empty view.
  if (!event.content.empty() && event.content.back() == '/') {
    event.kind = EventKind::EmptyTag;
    event.content.remove_suffix(1);
  }
  if (name_end == npos) {
    // A quote came first: the name ends at the first ws4 of the content, quotes or not.
    std::size_t k = 0;
    while (k < event.content.size() && !is_ws4(event.content[k])) ++k;
    event.name_length = k;
  } else {
    // The scan does not stop at '/', so for <a/> it counts 2 bytes ("a/"), while content has
    // already shrunk to 1; the smaller number drops the slash from the name.
    event.name_length = std::min(name_end - (lt + 1), event.content.size());
  }
  // Only a start tag is pushed, since an empty element has no end tag to pop it. An empty element
  // met with nothing open is itself the root, so it closes the root at once.
  if (event.kind == EventKind::StartTag) {
    const std::string_view name = event.content.substr(0, event.name_length);
    if (!plain) plain = name.find_first_of("\"'") == npos;
    stack_.push_back({name, plain});
  } else if (stack_.empty()) {
    stop_ = Stop::AfterRoot;  // an empty root element
  }
  return event;
}

[[gnu::noinline]] Event Reader::read_end_tag(std::size_t lt) {
  const std::size_t n = doc_.size();
  const std::size_t start = lt + 2;
  // Uses the same quote rule as start tags, so a '>' between quotes does not end an end tag
  // either.
  const std::size_t gt = find_tag_end(start);
  if (gt == npos) return fail_syntax(lt, n, kTagNotClosed);
  pos_ = gt + 1;
  std::string_view name = doc_.substr(start, gt - start);
  while (!name.empty() && is_ws4(name.back())) name.remove_suffix(1);
  // pos_ is already past the tag and stop_ is untouched, so this error does not end the reading.
  if (stack_.empty()) {
    return fail_ill_formed(lt, "close tag `</" + shown(name) + ">` does not match any open tag");
  }
  // The innermost element is popped even when the names differ.
  const std::string_view open = stack_.back().name;
  stack_.pop_back();
  // Set before the names are compared, so a wrong name on the tag that closes the last element
  // still moves the reader past the root. In <a><b></a></b> both end tags are reported, and the
  // second one empties the stack.
  if (stack_.empty()) stop_ = Stop::AfterRoot;
  if (open != name) {
    return fail_ill_formed(
        lt, "expected `</" + shown(open) + ">`, but `</" + shown(name) + ">` was found");
  }
  return make_event(EventKind::EndTag, name);
}

// Lists the names from the root inwards, as views into the document.
std::vector<std::string_view> Reader::open_element_names() const {
  std::vector<std::string_view> names;
  names.reserve(stack_.size());
  for (const OpenElement& open : stack_) names.push_back(open.name);
  return names;
}

Event Reader::next() {
  return read([](const Event& event) { return event; });
}

[[gnu::noinline]] Event Reader::read_markup(std::size_t lt) {
  // A '<' that is the last byte has no following byte to choose by.
  if (lt + 1 == doc_.size()) return fail_syntax(lt, doc_.size(), kTagNotClosed);
  switch (doc_[lt + 1]) {
    case '!':
      return read_bang(lt);
    case '?':
      return read_processing_instruction(lt);
    case '/':
      return read_end_tag(lt);
    default:
      return read_start_tag(lt);
  }
}

// err_at is the position reported, at_pos how far the input counts as consumed; an unclosed
// comment reports its '<' but consumes everything to the end.
[[gnu::noinline]] Event Reader::fail_syntax(std::size_t err_at, std::size_t at_pos, const char* detail) {
  pos_ = at_pos;
  err_ = err_at;
  stop_ = Stop::Finished;
  error_ = "syntax error: ";
  error_ += detail;
  return make_event(EventKind::Error, {});
}

// Leaves pos_ and stop_ alone: the caller decides whether reading can go on, and must have moved
// pos_ past the faulty markup if it can.
[[gnu::noinline]] Event Reader::fail_ill_formed(std::size_t err_at, std::string detail) {
  err_ = err_at;
  error_ = "ill-formed document: " + detail;
  return make_event(EventKind::Error, {});
}

[[gnu::noinline]] Event Reader::fail_final(std::size_t err_at, std::string detail) {
  pos_ = err_at;  // nothing of the offending content is consumed
  stop_ = Stop::Finished;
  return fail_ill_formed(err_at, std::move(detail));
}

// Once Finished, further calls return the same default event and change nothing. Otherwise white
// space is skipped, and a comment, processing instruction or stray end tag goes to its usual
// method. Anything else, such as text, a second element, CDATA or a DOCTYPE, ends the reading with
// an error.
[[gnu::noinline]] Event Reader::read_after_root() {
  if (stop_ == Stop::Finished) return Event{};
  const std::size_t n = doc_.size();
  const std::size_t p = detail::skip_ws4(doc_.data(), pos_, n);
  if (p == n) {
    pos_ = n;
    stop_ = Stop::Finished;
    return Event{};
  }
  if (doc_[p] == '<' && p + 1 < n) {
    if (doc_[p + 1] == '?') return read_processing_instruction(p);
    if (doc_[p + 1] == '/') return read_end_tag(p);  // no element is open: an error of its own
    if (doc_[p + 1] == '!' && p + 2 < n && doc_[p + 2] == '-') return read_bang(p);
  }
  return fail_after_root(p);
}

[[gnu::noinline]] Event Reader::fail_after_root(std::size_t at) {
  return fail_final(
      at, "only comments, processing instructions and white space may follow the root element");
}

[[gnu::noinline]] Event Reader::fail_control(std::size_t at) {
  return fail_final(at, control_detail(static_cast<unsigned char>(doc_[at])));
}

std::string Reader::located_error_message() const {
  return error_ + " at position " + std::to_string(err_);
}

// Starts right after the element name. Indexes are relative to content_, and base_ is added to
// them only in messages.
AttributeIterator::AttributeIterator(const Event& tag, std::size_t content_offset)
    : content_(tag.content), base_(content_offset), at_(tag.name_length) {}

void AttributeIterator::fail(std::size_t at, std::string_view detail) {
  error_ = position_text(base_ + at);
  error_ += detail;
}

// Moves to the end of the content, so the call after this error returns End; most other errors
// leave a place from which later attributes can still be read.
AttributeIterator::Step AttributeIterator::fail_control(std::size_t at) {
  fail(at, control_detail(static_cast<unsigned char>(content_[at])));
  at_ = content_.size();
  return Step::Error;
}

// Reads one key, '=' and quoted value from at_ on. Each path moves at_ forward or to the end, so a
// caller that goes on after Step::Error reaches End. out is written only for Step::Attribute.
AttributeIterator::Step AttributeIterator::next(Attribute& out) {
  const std::size_t n = content_.size();
  std::size_t i = at_;
  while (i < n && is_ws4(content_[i])) ++i;
  if (i >= n) {
    at_ = n;
    return Step::End;
  }

  // The key is the first byte plus everything up to '=' or whitespace, so it may start with '='.
  if (detail::is_forbidden_control(static_cast<unsigned char>(content_[i]))) return fail_control(i);
  const std::size_t key_start = i++;
  i = find_first<detail::KeyStop>(content_.data(), i, n);
  const std::string_view key = content_.substr(key_start, i - key_start);
  if (i == n) {
    // A key that runs to the end lacks its '=' before any duplicate check.
    fail(n, "attribute key must be directly followed by `=` or space");
    at_ = n;
    return Step::Error;
  }
  if (detail::is_forbidden_control(static_cast<unsigned char>(content_[i]))) return fail_control(i);
  // Recorded before the '=' is looked for, so a key without a value counts as seen: in <t b b="1">
  // the first b lacks its '=' and the second is a duplicate.
  if (const std::size_t prev = remember(key, key_start); prev != npos) {
    fail(key_start,
         "duplicated attribute, previous declaration at position " + std::to_string(base_ + prev));
    at_ = skip_value(i);
    return Step::Error;
  }

  while (i < n && is_ws4(content_[i])) ++i;
  if (i == n || content_[i] != '=') {
    fail(i, "attribute key must be directly followed by `=` or space");
    at_ = i;  // what follows may be the next key
    return Step::Error;
  }
  ++i;
  while (i < n && is_ws4(content_[i])) ++i;
  if (i == n) {
    fail(n, "`=` must be followed by an attribute value");
    at_ = n;
    return Step::Error;
  }
  const char quote = content_[i];
  if (quote != '"' && quote != '\'') {
    // The unquoted value is passed over up to the next white space, so in <t a=1 b="2"> the
    // following call returns b.
    fail(i, "attribute value must be enclosed in `\"` or `'`");
    while (i < n && !is_ws4(content_[i])) ++i;
    at_ = i;
    return Step::Error;
  }
  const std::size_t close =
      quote == '"' ? detail::next_text_stop<detail::QuoteOrLow<'"'>>(content_.data(), i + 1, n)
                   : detail::next_text_stop<detail::QuoteOrLow<'\''>>(content_.data(), i + 1, n);
  if (close == n) {
    fail(n, std::string("missing closing quote `") + quote + "` in attribute value");
    at_ = n;
    return Step::Error;
  }
  // The scan stops at the quote or at a forbidden control byte, so any other stop is the latter.
  // The other kind of quote is plain content.
  if (content_[close] != quote) return fail_control(close);
  // The value is the raw text between the quotes, with its references not yet expanded.
  out = {key, content_.substr(i + 1, close - i - 1)};
  at_ = close + 1;
  return Step::Attribute;
}

// After a duplicated key: passes over its "= value", if any, so iteration can go on.
std::size_t AttributeIterator::skip_value(std::size_t from) const {
  const std::size_t n = content_.size();
  std::size_t i = from;
  while (i < n && is_ws4(content_[i])) ++i;
  // Without an '=' nothing is skipped: in <t a="1" a c="3"> the search goes on right after the
  // second a and finds c.
  if (i == n || content_[i] != '=') return from;
  ++i;
  while (i < n && is_ws4(content_[i])) ++i;
  if (i < n && (content_[i] == '"' || content_[i] == '\'')) {
    const std::size_t close = content_.find(content_[i], i + 1);
    // A value that never closes takes the rest of the tag with it.
    return close == npos ? n : close + 1;
  }
  while (i < n && !is_ws4(content_[i])) ++i;
  return i;
}

// Returns the position of an equal key seen before, or npos after recording this one. The first
// kInlineKeys keys are compared one by one in few_; the next new key moves them all to a hash
// table with linear probing, which keeps tags with many attributes from costing quadratic time.
// Keys are kept as pointers into the tag, not copied.
std::size_t AttributeIterator::remember(std::string_view key, std::size_t position) {
  if (table_.empty()) {
    for (std::size_t k = 0; k < few_count_; ++k) {
      if (few_[k].key() == key) return few_[k].position;
    }
    if (few_count_ < kInlineKeys) {
      few_[few_count_++] = {key.data(), key.size(), position};
      return npos;
    }
    // The slot mask is size minus one, so the size must be a power of two, and therefore
    // kInlineKeys too.
    table_.assign(4 * kInlineKeys, Seen{nullptr, 0, 0});
    for (const Seen& seen : few_) insert_into_table(seen);
  }
  const std::size_t mask = table_.size() - 1;
  // A slot with null data ends the search, so the table must never be full.
  for (std::size_t slot = keyed_hash(key) & mask; table_[slot].data;
       slot = (slot + 1) & mask) {
    if (table_[slot].key() == key) return table_[slot].position;
  }
  // Keeps at least half of the slots empty: with 64 slots, the 33rd key doubles the table to 128.
  // It runs after the search, so a duplicate causes no growth.
  if (2 * (table_count_ + 1) > table_.size()) {
    std::vector<Seen> old(2 * table_.size(), Seen{nullptr, 0, 0});
    old.swap(table_);
    // insert_into_table counts each entry again while the old ones are moved over.
    table_count_ = 0;
    for (const Seen& seen : old) {
      if (seen.data) insert_into_table(seen);
    }
  }
  insert_into_table({key.data(), key.size(), position});
  return npos;
}

// Does not look for an equal key: the caller has made sure that the key is new and a slot is free.
// The mask is taken afresh because the table may just have grown.
void AttributeIterator::insert_into_table(const Seen& seen) {
  const std::size_t mask = table_.size() - 1;
  std::size_t slot = keyed_hash(seen.key()) & mask;
  while (table_[slot].data) slot = (slot + 1) & mask;
  table_[slot] = seen;
  ++table_count_;
}

}  // namespace cadenza::xml
