/*
 * Turns start and end tags into a flat tree whose values, items, numbers and texts sit in arrays
 * and refer to one another by index. An open element has a frame on a stack; what it has gathered
 * so far (pairs, pending text, attribute names, namespace scopes) lies at the tail of shared
 * stacks, from the offsets in its frame. What stands between two tags is read from the document's
 * bytes when the second one arrives. Closing an element writes its value, cuts the stacks back and
 * hands the value to the parent as a pair, so a child is written before its parent.
 */
#include "tree/builder.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

#include "tree/text_value.h"
#include "xml/escape.h"
#include "xml/scan.h"

namespace cadenza::tree {

namespace {

// Pair ordinals. The declared attributes and children of a schema type take 0 .. A+C-1, in
// schema order; the others come after them.
constexpr std::uint32_t kUndeclared = 1U << 30;  // + the attribute's index on the element
// Both lie above the undeclared range, which ends where kText begins, and far above the children's
// ordinals, so that "#text" sorts behind the children in emit_object.
constexpr std::uint32_t kText = 0xFFFFFFF0U;
constexpr std::uint32_t kOther = 0xFFFFFFF1U;  // "#other" (schema object), "#children" (generic)

// Signatures of the generic shapes start with two 0xFF bytes; those of schema types with the
// type's index, whose high bytes are never both 0xFF.
constexpr std::string_view kCommentKeys[] = {"#comment", "#index"};
// In the order of the items that add_processing_instruction passes; without an index just the
// first two are used.
constexpr std::string_view kPiKeys[] = {"#pi", "#data", "#index"};

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The bytes that make a text more than one plain run: markup and references.
struct MarkupOrReference {
  // The three forms test for the same two bytes: one character, eight in a word or sixteen in a
  // vector. A change to one must be made in the others.
  static bool byte(char c) { return c == '<' || c == '&'; }
  static std::uint64_t word(std::uint64_t w) {
    return xml::scan::first_equal(w, '<') | xml::scan::first_equal(w, '&');
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) { return _mm_or_si128(xml::scan::equal(v, '<'), xml::scan::equal(v, '&')); }
#endif
};

// Past the layout at p: the reader lets no character below a space through but tab, newline
// and carriage return, so eight bytes none of which is above a space are all layout.
const char* skip_layout(const char* p, const char* to) {
  // At the limit: a space gives 0x20 + 0x5F = 0x7F, high bit clear, and '!' gives 0x21 + 0x5F =
  // 0x80, high bit set. A carry can come just from a byte with its high bit set, and such a byte
  // ends the loop anyway.
  constexpr std::uint64_t kEveryByte = 0x0101010101010101;
  // With fewer than eight bytes left the load would run past the end, so the byte loop below takes
  // the rest.
  while (to - p >= 8) {
    std::uint64_t w;
    // Copied rather than read through a cast pointer, as p may have any alignment.
    std::memcpy(&w, p, sizeof w);
    // A byte above 0x20 either has its high bit set or gets it from adding 0x5F (no carry from
    // a byte at or below 0x20).
    if ((((w + 0x5F * kEveryByte) | w) & (0x80 * kEveryByte)) != 0) break;
    p += 8;
  }
  while (p < to && is_ws(*p)) ++p;
  return p;
}

// Gives a view into s without copying. A text of layout alone comes back empty, which the callers
// use as their test for "nothing but layout".
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

// The start of needle in [from, to), or to.
const char* find(const char* from, const char* to, std::string_view needle) {
  const std::string_view hay(from, static_cast<std::size_t>(to - from));
  const std::size_t at = hay.find(needle);
  // With the needle missing, an unterminated section runs to the end of the content; callers clamp
  // their step past the needle for this case.
  return at == std::string_view::npos ? to : from + at;
}

// "a:b" gives "b"; a name without a colon is returned whole.
std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Low byte first, the order in which emit_object reads it back. Just 16 bits are kept, so the
// special keys, whose ordinals are larger, are written under codes of their own (0xFFFC to
// 0xFFFE).
void put_ordinal(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

bool is_undeclared(std::uint32_t ordinal) { return ordinal >= kUndeclared && ordinal < kText; }

}  // namespace

// last_shapes_ gets one entry per schema type, since emit_object indexes it by type.
TreeBuilder::TreeBuilder(const ShapeTable& table, TreeOptions options, std::size_t document_bytes)
    : table_(table), options_(options), last_shapes_(table.types.size()) {
  // ERN messages hold a value per 25 bytes or so and about half their bytes as text; sized
  // once, the arrays are not copied as they grow (capacity left unused is never touched).
  tree_.values.reserve(document_bytes / 16);
  // A document of 1,000,000 bytes reserves room for 62,500 values, as many items, and 500,000
  // bytes of text.
  tree_.items.reserve(document_bytes / 16);
  tree_.texts.reserve(document_bytes / 2);
}

// The index returned stays good when the array grows and moves, which a pointer or reference to
// the value would not.
std::uint32_t TreeBuilder::add_value(Value v) {
  tree_.values.push_back(v);
  return static_cast<std::uint32_t>(tree_.values.size() - 1);
}

std::uint32_t TreeBuilder::add_text(std::string_view s) {
  // The offset is the size before the append, which is where the new bytes will start.
  const Value v{ValueKind::Text, 0, static_cast<std::uint32_t>(tree_.texts.size()),
                static_cast<std::uint32_t>(s.size())};
  tree_.texts.append(s);
  return add_value(v);
}

// The value holds the position in tree_.numbers, not the number itself.
std::uint32_t TreeBuilder::add_number(double d) {
  tree_.numbers.push_back(d);
  return add_value(
      Value{ValueKind::Number, 0, static_cast<std::uint32_t>(tree_.numbers.size() - 1), 0});
}

// Converts by the schema's kind. A text that does not convert falls through to add_text, so a
// malformed number or boolean is kept as written instead of being lost.
std::uint32_t TreeBuilder::text_value(std::string_view s, TextKind kind) {
  switch (kind) {
    case TextKind::None:
    case TextKind::String: break;
    case TextKind::Boolean:
      if (const auto b = boolean_value(s)) {
        return add_value(Value{*b ? ValueKind::True : ValueKind::False, 0, 0, 0});
      }
      break;
    case TextKind::Integer:
      if (const auto d = integer_value(s)) return add_number(*d);
      break;
    case TextKind::Decimal:
      if (const auto d = decimal_value(s)) return add_number(*d);
      break;
  }
  return add_text(s);
}

// Equal signatures share one shape, and the keys are looked at just the first time a signature is
// met. A signature must therefore settle the keys and their order completely.
std::uint32_t TreeBuilder::shape_of(std::string_view signature,
                                    std::span<const std::string_view> keys) {
  if (auto found = shape_index_.find(signature); found != shape_index_.end()) return found->second;
  const auto shape = static_cast<std::uint32_t>(tree_.shapes.size());
  tree_.shapes.emplace_back(keys.begin(), keys.end());
  shape_index_.emplace(signature, shape);
  return shape;
}

// The items must match the shape's keys one for one, in order. They are stored as one unbroken
// block, so their values have to be finished before this call.
std::uint32_t TreeBuilder::add_shaped(std::uint32_t shape, std::span<const std::uint32_t> items) {
  const Value v{ValueKind::Object, shape, static_cast<std::uint32_t>(tree_.items.size()),
                static_cast<std::uint32_t>(items.size())};
  tree_.items.insert(tree_.items.end(), items.begin(), items.end());
  return add_value(v);
}

std::uint32_t TreeBuilder::add_object(std::string_view signature,
                                      std::span<const std::string_view> keys,
                                      std::span<const std::uint32_t> items) {
  return add_shaped(shape_of(signature, keys), items);
}

// count is the number of entries, not of items: a map of 3 attributes passes 6 items, name and
// value in turn, and a count of 3. For an array the two are equal.
std::uint32_t TreeBuilder::add_container(ValueKind kind, std::span<const std::uint32_t> items,
                                         std::uint32_t count) {
  const Value v{kind, 0, static_cast<std::uint32_t>(tree_.items.size()), count};
  tree_.items.insert(tree_.items.end(), items.begin(), items.end());
  return add_value(v);
}

// Searches from the innermost scope outwards, so that a prefix declared again hides the outer
// declaration. A name without a prefix looks for the default namespace, stored under the empty
// prefix. The result is empty when nothing matches. An element's own declarations count too, so
// close() must not cut the scopes before this has run.
std::string_view TreeBuilder::namespace_of(std::string_view name) const {
  const std::size_t colon = name.find(':');
  const std::string_view prefix =
      colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    if (it->prefix == prefix) return it->uri;
  }
  return {};
}

[[gnu::flatten]] void TreeBuilder::on_start(const xml::Event& tag, const char* after) {
  if (complete_) return;
  open(tag, after, tag.kind == xml::EventKind::EmptyTag);
}

[[gnu::flatten]] void TreeBuilder::on_end(const xml::Event& tag, const char* after) {
  if (complete_ || frames_.empty()) return;
  close(tag.content.data() - 2);  // "</"
  // The parent's content goes on behind this tag. Left where it was, text_from would make the
  // parent read the child's markup again as its own.
  if (!frames_.empty()) frames_.back().text_from = after;
}

// Ordinals below 64 are answered from the bit set, later ones by going through the pairs. That
// search is right just for the frame on top of the stack, as it takes all pairs up to the end for
// the frame's own.
bool TreeBuilder::has_child(const Frame& frame, std::uint32_t ordinal) const {
  if (ordinal < 64) return (frame.seen >> ordinal) & 1;
  for (std::size_t i = pairs_.size(); i > frame.pairs_from; --i) {
    if (pairs_[i - 1].ordinal == ordinal) return true;
  }
  return false;
}

// Decides what the element is, pushes its frame and reads its attributes. The frame starts as
// generic and becomes an object when the schema knows the element at this place.
void TreeBuilder::open(const xml::Event& tag, const char* after, bool empty) {
  const std::string_view name = tag.name();
  Frame frame{};
  frame.kind = FrameKind::Generic;
  frame.type = kNoType;
  frame.name = name;
  if (frames_.empty()) {
    if (started_) return;
    started_ = true;
    // The root may carry any prefix, while children are compared below by their whole name as
    // written. A root that is not in the table stays generic, and so does everything under it.
    const std::string_view local = local_name(name);
    for (const RootShape& root : table_.roots) {
      if (root.name == local) {
        frame.kind = FrameKind::Object;
        frame.type = root.type;
      }
    }
  } else {
    // The parent's text up to this tag must be read now, because text_from moves past the child
    // when it closes. The tag's content starts one byte behind its '<'. The reference must not be
    // used after the push_back below, which may move the frames.
    Frame& parent = frames_.back();
    read_content(parent, parent.text_from, tag.content.data() - 1);
    if (parent.kind == FrameKind::Object) {
      const TypeShape& type = table_.types[parent.type];
      // Children mostly come in schema order: the search starts at the last one found.
      const std::size_t count = type.children.size();
      std::size_t i = parent.next_child;
      // Wraps round once: with 5 children and next_child 3 the order is 3, 4, 0, 1, 2.
      for (std::size_t n = 0; n < count; ++n, i = i + 1 == count ? 0 : i + 1) {
        const ChildShape& child = type.children[i];
        if (child.name != name) continue;
        // Children are numbered behind the attributes: in a type with 2 attributes, child 3 has
        // ordinal 5.
        const auto ordinal = static_cast<std::uint32_t>(type.attributes.size() + i);
        // A second occurrence of an element that cannot repeat is kept as it is written.
        if (!child.repeatable && has_child(parent, ordinal)) break;
        frame.kind = FrameKind::Object;
        frame.type = child.type;
        frame.ordinal = ordinal;
        parent.next_child = static_cast<std::uint32_t>(i);
        // A shift by 64 or more is undefined; has_child finds the later ordinals by their pairs.
        if (ordinal < 64) parent.seen |= std::uint64_t{1} << ordinal;
        break;
      }
      // An element without a place in the schema goes into the parent's "#other", away from its
      // siblings, so finish_generic gives it an "#index" to tell where it stood.
      frame.in_other = frame.kind == FrameKind::Generic;
    }
    // Elements share one numbering with the comments and processing instructions that are kept:
    // <a/><!--x--><b/> counts 0, 1, 2 with comments on, and 0, 1 with them off.
    frame.index = parent.nodes++;
    // The parent's text is no longer one run, so close() must not take its shortcut for plain
    // text.
    parent.broken = true;
  }
  frame.text_from = after;
  // These offsets must be taken after the parent's content has been read above, since that may add
  // pairs and pending text which belong to the parent.
  frame.pairs_from = pairs_.size();
  frame.text_from_offset = pending_text_.size();
  frame.names_from = attribute_names_.size();
  frame.scopes_from = scopes_.size();
  frames_.push_back(frame);
  if (tag.content.size() != tag.name_length) read_attributes(tag, frames_.back());
  if (empty) {
    // text_from equals after here, so close() finds an empty content.
    close(after);
    if (!frames_.empty()) frames_.back().text_from = after;
  }
}

// Runs after the frame is pushed and before any content is read, so that the attributes are the
// first pairs of the element; finish_generic relies on that.
void TreeBuilder::read_attributes(const xml::Event& tag, Frame& frame) {
  xml::AttributeIterator attributes(tag);
  xml::Attribute attribute;
  std::span<const AttributeShape> declared;
  if (frame.kind == FrameKind::Object) declared = table_.types[frame.type].attributes;
  while (attributes.next(attribute) == xml::AttributeIterator::Step::Attribute) {
    std::string_view value = attribute.value;
    if (value.find('&') != std::string_view::npos) {
      // When the expansion fails, the value is kept as written.
      if (auto expanded = xml::expand_references(value, expand_scratch_)) value = expanded.value();
    }
    const std::string_view key = attribute.name;
    if (key.starts_with("xmlns") && (key.size() == 5 || key[5] == ':')) {
      // For "xmlns:a" the prefix is "a", for plain "xmlns" it is empty. The declaration is then
      // also kept as an attribute, like any other. The uri is copied because value may be a view
      // of the scratch buffer, which the next expansion uses again.
      scopes_.push_back(
          Scope{key.size() == 5 ? std::string_view{} : key.substr(6), std::string(value)});
    }
    // A declared key has one character in front that the name in the document lacks. The position
    // found is the ordinal. For a generic element the list is empty, so its attributes all end up
    // undeclared.
    const auto known = std::find_if(declared.begin(), declared.end(),
                                    [key](const AttributeShape& a) { return a.key.substr(1) == key; });
    if (known != declared.end()) {
      pairs_.push_back(Pair{static_cast<std::uint32_t>(known - declared.begin()),
                            text_value(value, known->kind), 0});
      continue;
    }
    // Counted from the element's own first name: its third undeclared attribute gets kUndeclared +
    // 2, from which attribute_map finds the name again.
    const auto index = static_cast<std::uint32_t>(attribute_names_.size() - frame.names_from);
    attribute_names_.push_back(key);
    pairs_.push_back(Pair{kUndeclared + index, add_text(value), 0});
  }
}

void TreeBuilder::add_text_piece(Frame& frame, std::string_view text, bool cdata) {
  if (frame.kind == FrameKind::Object && table_.types[frame.type].text == TextKind::None) {
    // Text in element-only content: kept when it is more than layout.
    const std::string_view kept = cdata ? text : trim(text);
    if (kept.empty()) return;
    pairs_.push_back(Pair{kOther, add_text(kept), frame.nodes});
    frame.broken = true;
    return;
  }
  // Pieces are joined until the text is used: a<![CDATA[b]]>c becomes "abc".
  pending_text_.append(text);
}

// In a generic element the node splits the text around it into separate children. In a schema
// object the pending text is left alone, so the text on both sides of a comment becomes one value.
// For a child element, close() must first have cut the child's pending text and popped its frame,
// or the child's text would be taken for this one's.
void TreeBuilder::add_node(Frame& frame, std::uint32_t value, std::uint32_t index) {
  if (frame.kind == FrameKind::Generic) {
    // Text before the node is a child of its own, unless it is only layout.
    const std::string_view text = std::string_view(pending_text_).substr(frame.text_from_offset);
    if (!trim(text).empty()) pairs_.push_back(Pair{kOther, add_text(text), 0});
    // Cut also when it was just layout, which would otherwise lead the next text.
    pending_text_.resize(frame.text_from_offset);
  }
  pairs_.push_back(Pair{kOther, value, index});
}

void TreeBuilder::add_comment(Frame& frame, std::string_view text) {
  const bool indexed = frame.kind == FrameKind::Object;
  const std::uint32_t index = frame.nodes++;
  // Without an index the second item is a filler that count leaves out. A generic parent needs
  // none, as its "#children" keep document order.
  const std::uint32_t items[] = {add_text(text), indexed ? add_number(index) : 0};
  const std::size_t count = indexed ? 2 : 1;
  add_node(frame,
           add_object(indexed ? "\xFF\xFF" "comment-index" : "\xFF\xFF" "comment",
                      std::span(kCommentKeys, count), std::span(items, count)),
           index);
  frame.broken = true;
}

void TreeBuilder::add_processing_instruction(Frame& frame, std::string_view body) {
  const bool indexed = frame.kind == FrameKind::Object;
  const std::uint32_t index = frame.nodes++;
  // "a b c" splits into target "a" and data "b c"; a body without layout is all target, with empty
  // data.
  std::size_t target = 0;
  while (target < body.size() && !is_ws(body[target])) ++target;
  const std::uint32_t items[] = {add_text(body.substr(0, target)),
                                 add_text(trim(body.substr(target))),
                                 indexed ? add_number(index) : 0};
  const std::size_t count = indexed ? 3 : 2;
  add_node(frame,
           add_object(indexed ? "\xFF\xFF" "pi-index" : "\xFF\xFF" "pi", std::span(kPiKeys, count),
                      std::span(items, count)),
           index);
  frame.broken = true;
}

// Splits what stands between two tags into text, CDATA, comments and processing instructions, and
// passes them to the frame in document order. The range must not contain an element's tag.
void TreeBuilder::read_content(Frame& frame, const char* from, const char* to) {
  const char* p = from;
  // Between the elements of element-only content there is mostly layout alone.
  if (frame.kind == FrameKind::Object && table_.types[frame.type].text == TextKind::None) {
    p = skip_layout(p, to);
  }
  while (p < to) {
    const char* lt =
        static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(to - p)));
    if (lt == nullptr) lt = to;
    if (lt > p) {
      std::string_view text(p, static_cast<std::size_t>(lt - p));
      // Just plain text has its references expanded; in CDATA an '&' stands for itself.
      if (text.find('&') != std::string_view::npos) {
        if (auto expanded = xml::expand_references(text, expand_scratch_)) text = expanded.value();
      }
      add_text_piece(frame, text, false);
    }
    if (lt == to) break;
    const std::string_view rest(lt, static_cast<std::size_t>(to - lt));
    if (rest.starts_with("<![CDATA[")) {
      const char* end = find(lt + 9, to, "]]>");
      add_text_piece(frame, std::string_view(lt + 9, static_cast<std::size_t>(end - (lt + 9))),
                     true);
      p = std::min(end + 3, to);
    } else if (rest.starts_with("<!--")) {
      const char* end = find(lt + 4, to, "-->");
      // A comment that is left out takes no number and does not split a generic element's text:
      // a<!--x-->b gives one text "ab", but two texts with comments on.
      if (options_.comments) {
        add_comment(frame, std::string_view(lt + 4, static_cast<std::size_t>(end - (lt + 4))));
      }
      p = std::min(end + 3, to);
    } else if (rest.starts_with("<?")) {
      const char* end = find(lt + 2, to, "?>");
      if (options_.processing_instructions) {
        add_processing_instruction(frame,
                                   std::string_view(lt + 2, static_cast<std::size_t>(end - (lt + 2))));
      }
      p = std::min(end + 2, to);
    } else {
      // Not markup the reader lets through between tags; kept as text rather than lost.
      add_text_piece(frame, rest, false);
      break;
    }
  }
}

void TreeBuilder::close(const char* lt) {
  Frame& frame = frames_.back();
  const bool holds_text =
      frame.kind == FrameKind::Generic || table_.types[frame.type].text != TextKind::None;
  std::string_view text;
  const std::string_view span(frame.text_from, static_cast<std::size_t>(lt - frame.text_from));
  // Most texts are plain: no reference, no CDATA, no comment, nothing but the text itself.
  if (holds_text && !frame.broken && pending_text_.size() == frame.text_from_offset &&
      xml::scan::find_first<MarkupOrReference>(span.data(), 0, span.size()) == span.size()) {
    // Still a view of the document; the bytes are first copied when the value is written.
    text = span;
  } else {
    read_content(frame, frame.text_from, lt);
    // Taken after read_content, whose appends may move the buffer.
    text = std::string_view(pending_text_).substr(frame.text_from_offset);
  }
  // A copy, made after read_content so that its node count is final, because the frame itself goes
  // away with pop_back below.
  const Frame done = frame;
  const std::uint32_t value =
      done.kind == FrameKind::Object ? finish_object(done, text) : finish_generic(done, text);
  // The cuts have to wait until the value is written: text may be a view of pending_text_, and the
  // finish methods read the pairs, names and scopes.
  pairs_.resize(done.pairs_from);
  pending_text_.resize(done.text_from_offset);
  attribute_names_.resize(done.names_from);
  scopes_.resize(done.scopes_from);
  frames_.pop_back();
  if (frames_.empty()) {
    tree_.root = value;
    complete_ = true;
    return;
  }
  if (done.kind == FrameKind::Object) {
    pairs_.push_back(Pair{done.ordinal, value, done.index});
  } else {
    add_node(frames_.back(), value, done.index);
  }
}

// The pairs from from to end must all be undeclared, as the name is found through the ordinal. The
// call overwrites run_, so callers must not be gathering a run of their own at the time.
std::uint32_t TreeBuilder::attribute_map(const Frame& frame, std::size_t from, std::size_t end) {
  run_.clear();
  for (std::size_t i = from; i < end; ++i) {
    run_.push_back(add_text(attribute_names_[frame.names_from + (pairs_[i].ordinal - kUndeclared)]));
    run_.push_back(pairs_[i].value);
  }
  return add_container(ValueKind::Map, run_, static_cast<std::uint32_t>(end - from));
}

std::uint32_t TreeBuilder::finish_generic(const Frame& frame, std::string_view text) {
  // Attributes come first in pairs_, in document order; the nodes after them.
  std::size_t attributes_end = frame.pairs_from;
  while (attributes_end < pairs_.size() && is_undeclared(pairs_[attributes_end].ordinal)) {
    ++attributes_end;
  }
  const std::uint32_t attributes =
      attributes_end != frame.pairs_from ? attribute_map(frame, frame.pairs_from, attributes_end) : 0;
  // The shape is one of sixteen, by which of "#ns", "#index", "#attributes" and "#children"
  // it has; each is looked up once.
  enum : std::uint8_t { kNs = 1, kIndex = 2, kAttributes = 4, kChildren = 8 };
  std::uint8_t has = 0;
  items_.clear();
  items_.push_back(add_text(frame.name));
  // The items must be pushed in the order of the key list further down, since keys and items are
  // matched by position.
  if (const std::string_view ns = namespace_of(frame.name); !ns.empty()) {
    items_.push_back(add_text(ns));
    has |= kNs;
  }
  if (frame.in_other) {
    items_.push_back(add_number(frame.index));
    has |= kIndex;
  }
  if (attributes_end != frame.pairs_from) {
    items_.push_back(attributes);
    has |= kAttributes;
  }
  run_.clear();
  // The text before each node is among these pairs already; the text passed in is what follows the
  // last node. So <b> </b> keeps its space, while the space in <b><i/> </b> is dropped.
  for (std::size_t i = attributes_end; i < pairs_.size(); ++i) run_.push_back(pairs_[i].value);
  // A text alone is kept whole; beside nodes, only when it is more than layout.
  if (frame.nodes == 0 ? !text.empty() : !trim(text).empty()) run_.push_back(add_text(text));
  if (!run_.empty()) {
    items_.push_back(add_container(ValueKind::Array, run_, static_cast<std::uint32_t>(run_.size())));
    has |= kChildren;
  }
  // UINT32_MAX marks a combination not met yet. With a namespace and children, has is 1 + 8 = 9:
  // the first such element builds the keys "#name", "#ns", "#children" and a signature ending in
  // "gnc", later ones just read the index.
  std::uint32_t& shape = generic_shapes_[has];
  if (shape == UINT32_MAX) {
    keys_.clear();
    signature_.assign("\xFF\xFFg");
    keys_.push_back("#name");
    for (const auto& [bit, key, mark] : {std::tuple{kNs, "#ns", 'n'}, std::tuple{kIndex, "#index", 'i'},
                                         std::tuple{kAttributes, "#attributes", 'a'},
                                         std::tuple{kChildren, "#children", 'c'}}) {
      if ((has & bit) == 0) continue;
      keys_.push_back(key);
      signature_.push_back(mark);
    }
    shape = shape_of(signature_, keys_);
  }
  return add_shaped(shape, items_);
}

std::uint32_t TreeBuilder::finish_object(const Frame& frame, std::string_view text) {
  // The test below asks whether the type declares attributes, not whether this element has some: a
  // type that declares them gives an object with "#text" even for an element without any.
  const TypeShape& type = table_.types[frame.type];
  if (type.text != TextKind::None) {
    const std::uint32_t value = text_value(text, type.text);
    // A text without attributes is the value itself, unless something else must be kept with it.
    if (type.attributes.empty() && pairs_.size() == frame.pairs_from) return value;
    pairs_.push_back(Pair{kText, value, 0});
  }
  return emit_object(frame);
}

// Turns a group of children that repeats as a whole into parallel arrays, one per member, with
// null where a round lacks it. If A is member 1 and B member 2, then A B A A B makes three rounds:
// A gets three values, B gets its first, null and its second. The pairs must still be in document
// order.
void TreeBuilder::align_sequence(const TypeShape& type, std::size_t from) {
  const auto attributes = static_cast<std::uint32_t>(type.attributes.size());
  // Gives 0 for whatever is not in the sequence. The first comparison keeps the unsigned
  // subtraction from wrapping round for attributes.
  auto member_of = [&](const Pair& pair) -> std::uint8_t {
    return pair.ordinal >= attributes && pair.ordinal - attributes < type.children.size()
               ? type.children[pair.ordinal - attributes].sequence_member
               : 0;
  };
  // Rounds: a member at or before the previous one's place in the sequence starts a new one.
  struct Member {
    std::uint32_t round;
    std::uint8_t member;
    std::uint32_t value;
  };
  std::vector<Member> members;
  std::uint32_t rounds = 0;
  std::uint8_t last = 0xFF;
  for (std::size_t i = from; i < pairs_.size(); ++i) {
    const std::uint8_t member = member_of(pairs_[i]);
    if (member == 0) continue;
    if (last == 0xFF || member <= last) ++rounds;
    members.push_back(Member{rounds - 1, member, pairs_[i].value});
    last = member;
  }
  if (members.empty()) return;
  std::vector<Pair> aligned;
  for (std::uint32_t c = 0; c < type.children.size(); ++c) {
    const std::uint8_t member = type.children[c].sequence_member;
    if (member == 0) continue;
    // UINT32_MAX marks a gap until the nulls are put in.
    std::vector<std::uint32_t> column(rounds, UINT32_MAX);
    bool present = false;
    for (const Member& m : members) {
      if (m.member == member) {
        // Members rise strictly within a round, so no slot is written twice.
        column[m.round] = m.value;
        present = true;
      }
    }
    // A member that does not occur at all gets no key, rather than an array of nulls.
    if (!present) continue;
    for (std::uint32_t& v : column) {
      if (v == UINT32_MAX) v = add_value(Value{ValueKind::Null, 0, 0, 0});
    }
    aligned.push_back(Pair{attributes + c, add_container(ValueKind::Array, column, rounds), 0});
  }
  // The single values must go before the arrays are inserted, because the arrays carry the same
  // ordinals and would be removed with them. The arrays then stand at the end until emit_object
  // sorts.
  const auto end = std::remove_if(pairs_.begin() + static_cast<std::ptrdiff_t>(from), pairs_.end(),
                                  [&](const Pair& pair) { return member_of(pair) != 0; });
  pairs_.erase(end, pairs_.end());
  pairs_.insert(pairs_.end(), aligned.begin(), aligned.end());
}

std::uint32_t TreeBuilder::emit_object(const Frame& frame) {
  const std::uint32_t type_index = frame.type;
  const TypeShape& type = table_.types[type_index];
  const std::size_t from = frame.pairs_from;
  // Has to come before the sort below, which would destroy the order that shows the rounds.
  if (type.has_sequence) align_sequence(type, from);
  const auto attributes = static_cast<std::uint32_t>(type.attributes.size());
  const auto declared = static_cast<std::uint32_t>(attributes + type.children.size());
  // Key order: declared attributes, "#attributes", children, "#text", "#other".
  auto rank = [attributes](std::uint32_t ordinal) -> std::uint64_t {
    // With 2 attributes, ordinals 0 and 1 fall in band 0, undeclared ones in band 1, and children
    // from ordinal 2 on in band 2, where kText has the highest number.
    const std::uint64_t band = ordinal < attributes ? 0 : is_undeclared(ordinal) ? 1 : 2;
    return (band << 32) | ordinal;
  };
  auto by_rank = [&rank](const Pair& a, const Pair& b) { return rank(a.ordinal) < rank(b.ordinal); };
  const auto begin = pairs_.begin() + static_cast<std::ptrdiff_t>(from);
  // "#other" keeps document order and comes last: taken out first, it leaves the rest in
  // document order, which is mostly key order already.
  other_.clear();
  // Closes the gaps in place: kept does not overtake it, so no pair is overwritten before it has
  // been read.
  auto kept = begin;
  for (auto it = begin; it != pairs_.end(); ++it) {
    if (it->ordinal == kOther) {
      other_.push_back(*it);
    } else {
      *kept++ = *it;
    }
  }
  pairs_.erase(kept, pairs_.end());
  // The occurrences of a repeated child have equal rank, and a stable sort keeps them in document
  // order for their array.
  if (!std::is_sorted(begin, pairs_.end(), by_rank)) std::stable_sort(begin, pairs_.end(), by_rank);

  items_.clear();
  // The type comes first, so that two types with the same ordinals but different names do not
  // share a shape.
  signature_.assign(reinterpret_cast<const char*>(&type_index), sizeof type_index);
  std::size_t i = from;
  while (i < pairs_.size()) {
    const std::uint32_t ordinal = pairs_[i].ordinal;
    std::size_t end = i + 1;
    // The sort has put the undeclared attributes side by side, so one run holds them all and gives
    // a single "#attributes" key.
    if (is_undeclared(ordinal)) {
      while (end < pairs_.size() && is_undeclared(pairs_[end].ordinal)) ++end;
      const std::uint32_t map = attribute_map(frame, i, end);
      items_.push_back(map);
      put_ordinal(signature_, 0xFFFC);
      i = end;
      continue;
    }
    while (end < pairs_.size() && pairs_[end].ordinal == ordinal) ++end;
    if (ordinal < attributes) {
      items_.push_back(pairs_[i].value);
      put_ordinal(signature_, ordinal);
    } else if (ordinal < declared) {
      const ChildShape& child = type.children[ordinal - attributes];
      put_ordinal(signature_, ordinal);
      // A repeatable child becomes an array even when it occurs once, so the form of its value
      // does not depend on the count.
      if (child.repeatable && child.sequence_member == 0) {
        run_.clear();
        for (std::size_t k = i; k < end; ++k) run_.push_back(pairs_[k].value);
        items_.push_back(add_container(ValueKind::Array, run_, static_cast<std::uint32_t>(run_.size())));
      } else {
        items_.push_back(pairs_[i].value);  // the sequence's arrays are made already
      }
    } else if (ordinal == kText) {
      items_.push_back(pairs_[i].value);
      put_ordinal(signature_, 0xFFFE);
    }
    i = end;
  }
  if (!other_.empty()) {
    run_.clear();
    for (const Pair& pair : other_) run_.push_back(pair.value);
    items_.push_back(add_container(ValueKind::Array, run_, static_cast<std::uint32_t>(run_.size())));
    put_ordinal(signature_, 0xFFFD);
  }
  // Most objects of a type have the keys of the one before.
  LastShape& last = last_shapes_[type_index];
  // On a match neither the key list is built nor the shape index searched.
  if (last.shape == UINT32_MAX || last.signature != signature_) {
    keys_.clear();
    for (std::size_t k = sizeof type_index; k < signature_.size(); k += 2) {
      // A plain char may be signed, and 0xFC would then turn negative and spoil the number, hence
      // the casts.
      const auto ordinal = static_cast<std::uint32_t>(
          static_cast<unsigned char>(signature_[k]) |
          (static_cast<unsigned char>(signature_[k + 1]) << 8));
      // The special codes are tested before the ordinals. With 2 attributes, ordinal 1 gives the
      // second attribute's key and ordinal 4 the third child's name.
      keys_.push_back(ordinal == 0xFFFC   ? std::string_view("#attributes")
                      : ordinal == 0xFFFE ? std::string_view("#text")
                      : ordinal == 0xFFFD ? std::string_view("#other")
                      : ordinal < attributes ? type.attributes[ordinal].key
                                             : type.children[ordinal - attributes].name);
    }
    last.signature.assign(signature_);
    last.shape = shape_of(signature_, keys_);
  }
  // One item was pushed for each code in the signature, which is what lines the items up with the
  // keys.
  return add_shaped(last.shape, items_);
}

}  // namespace cadenza::tree
