#include "tree/builder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tree/text_value.h"
#include "xml/escape.h"

namespace cadenza::tree {

namespace {

// Pair ordinals. The declared attributes and children of a schema type take 0 .. A+C-1, in
// schema order; the rest sort after them, in this order.
constexpr std::uint32_t kUndeclared = 1U << 30;  // + the attribute's index on the element
constexpr std::uint32_t kText = 0xFFFFFFF0U;
constexpr std::uint32_t kOther = 0xFFFFFFF1U;  // "#other" (schema object), "#children" (generic)

// Signatures of the generic shapes start with two 0xFF bytes; those of schema types with the
// type's index, which is never 0xFFFF....
constexpr std::string_view kTextAtSignature = "\xFF\xFF" "text-at";
constexpr std::string_view kTextSignature = "\xFF\xFF" "text";
constexpr std::string_view kRepeatSignature = "\xFF\xFF" "repeat";
constexpr std::string_view kTextAtKeys[] = {"#text", "#at"};
constexpr std::string_view kTextKeys[] = {"#text"};
constexpr std::string_view kRepeatKeys[] = {"#name", "#at", "#value"};

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ws(s.back())) s.remove_suffix(1);
  return s;
}

// The start of needle in [from, to), or to.
const char* find(const char* from, const char* to, std::string_view needle) {
  const std::string_view hay(from, static_cast<std::size_t>(to - from));
  const std::size_t at = hay.find(needle);
  return at == std::string_view::npos ? to : from + at;
}

std::string_view local_name(std::string_view name) {
  const std::size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

void put_ordinal(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

TreeBuilder::TreeBuilder(const ShapeTable& table, TreeOptions options)
    : table_(table), options_(options) {}

std::uint32_t TreeBuilder::add_value(Value v) {
  tree_.values.push_back(v);
  return static_cast<std::uint32_t>(tree_.values.size() - 1);
}

std::uint32_t TreeBuilder::add_text(std::string_view s) {
  const Value v{ValueKind::Text, 0, static_cast<std::uint32_t>(tree_.texts.size()),
                static_cast<std::uint32_t>(s.size())};
  tree_.texts.append(s);
  return add_value(v);
}

std::uint32_t TreeBuilder::add_number(double d) {
  tree_.numbers.push_back(d);
  return add_value(
      Value{ValueKind::Number, 0, static_cast<std::uint32_t>(tree_.numbers.size() - 1), 0});
}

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

std::uint32_t TreeBuilder::add_object(std::string_view signature,
                                      std::span<const std::string_view> keys,
                                      std::span<const std::uint32_t> items) {
  std::uint32_t shape = 0;
  if (auto found = shape_index_.find(signature); found != shape_index_.end()) {
    shape = found->second;
  } else {
    shape = static_cast<std::uint32_t>(tree_.shapes.size());
    tree_.shapes.emplace_back(keys.begin(), keys.end());
    shape_index_.emplace(signature, shape);
  }
  const Value v{ValueKind::Object, shape, static_cast<std::uint32_t>(tree_.items.size()),
                static_cast<std::uint32_t>(items.size())};
  tree_.items.insert(tree_.items.end(), items.begin(), items.end());
  return add_value(v);
}

std::uint32_t TreeBuilder::add_array(std::span<const std::uint32_t> items) {
  const Value v{ValueKind::Array, 0, static_cast<std::uint32_t>(tree_.items.size()),
                static_cast<std::uint32_t>(items.size())};
  tree_.items.insert(tree_.items.end(), items.begin(), items.end());
  return add_value(v);
}

std::string_view TreeBuilder::namespace_of(std::string_view name) const {
  const std::size_t colon = name.find(':');
  const std::string_view prefix =
      colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    if (it->prefix == prefix) return it->uri;
  }
  return {};
}

void TreeBuilder::on_start(const xml::Event& tag, const char* after) {
  if (complete_) return;
  open(tag, after, tag.kind == xml::EventKind::EmptyTag);
}

void TreeBuilder::on_end(const xml::Event& tag, const char* after) {
  if (complete_ || frames_.empty()) return;
  close(tag.content.data() - 2);  // "</"
  if (!frames_.empty()) frames_.back().text_from = after;
}

void TreeBuilder::open(const xml::Event& tag, const char* after, bool empty) {
  const std::string_view name = tag.name();
  Frame frame{};
  frame.kind = FrameKind::Generic;
  frame.type = kNoType;
  frame.name = name;
  if (frames_.empty()) {
    if (started_) return;
    started_ = true;
    const std::string_view local = local_name(name);
    for (const RootShape& root : table_.roots) {
      if (root.name == local) {
        frame.kind = FrameKind::Object;
        frame.type = root.type;
      }
    }
  } else {
    Frame& parent = frames_.back();
    read_content(parent, parent.text_from, tag.content.data() - 1);
    if (parent.kind == FrameKind::Object) {
      const TypeShape& type = table_.types[parent.type];
      for (std::size_t i = 0; i < type.children.size(); ++i) {
        if (type.children[i].name == name) {
          frame.kind = FrameKind::Object;
          frame.type = type.children[i].type;
          frame.ordinal = static_cast<std::uint32_t>(type.attributes.size() + i);
          break;
        }
      }
      frame.in_other = frame.kind == FrameKind::Generic;
    }
    frame.at = parent.elements++;
    ++parent.nodes;
  }
  frame.text_from = after;
  frame.pairs_from = pairs_.size();
  frame.text_from_offset = pending_text_.size();
  frame.extra_from = extra_keys_.size();
  frame.scopes_from = scopes_.size();
  frames_.push_back(frame);
  if (tag.content.size() != tag.name_length) read_attributes(tag, frames_.back());
  if (empty) {
    close(after);
    if (!frames_.empty()) frames_.back().text_from = after;
  }
}

void TreeBuilder::read_attributes(const xml::Event& tag, Frame& frame) {
  xml::AttributeIterator attributes(tag);
  xml::Attribute attribute;
  std::span<const AttributeShape> declared;
  if (frame.kind == FrameKind::Object) declared = table_.types[frame.type].attributes;
  while (attributes.next(attribute) == xml::AttributeIterator::Step::Attribute) {
    std::string_view value = attribute.value;
    if (value.find('&') != std::string_view::npos) {
      if (auto expanded = xml::expand_references(value, expand_scratch_)) value = expanded.value();
    }
    const std::string_view key = attribute.name;
    if (key.starts_with("xmlns") && (key.size() == 5 || key[5] == ':')) {
      scopes_.push_back(
          Scope{key.size() == 5 ? std::string_view{} : key.substr(6), std::string(value)});
    }
    const auto known = std::find_if(declared.begin(), declared.end(), [key](const AttributeShape& a) {
      return a.key.substr(1) == key;
    });
    if (known != declared.end()) {
      pairs_.push_back(Pair{static_cast<std::uint32_t>(known - declared.begin()),
                            text_value(value, known->kind), 0});
      continue;
    }
    const auto index = static_cast<std::uint32_t>(extra_keys_.size() - frame.extra_from);
    extra_keys_.emplace_back(1, '@').append(key);
    pairs_.push_back(Pair{kUndeclared + index, add_text(value), 0});
  }
}

void TreeBuilder::add_text_piece(Frame& frame, std::string_view text, bool cdata) {
  if (frame.kind == FrameKind::Object && table_.types[frame.type].text == TextKind::None) {
    // Text in element-only content: kept when it is more than layout.
    const std::string_view kept = cdata ? text : trim(text);
    if (kept.empty()) return;
    const std::uint32_t items[] = {add_text(kept), add_number(frame.elements)};
    pairs_.push_back(
        Pair{kOther, add_object(kTextAtSignature, kTextAtKeys, items), frame.elements});
    ++frame.nodes;
    return;
  }
  pending_text_.append(text);
}

void TreeBuilder::add_node(Frame& frame, std::uint32_t value) {
  if (frame.kind == FrameKind::Generic) {
    // Text before the node becomes a node of its own, unless it is only layout.
    const std::string_view text = std::string_view(pending_text_).substr(frame.text_from_offset);
    if (!trim(text).empty()) {
      const std::uint32_t t = add_text(text);
      pairs_.push_back(Pair{kOther, add_object(kTextSignature, kTextKeys, {&t, 1}), 0});
    }
    pending_text_.resize(frame.text_from_offset);
  }
  pairs_.push_back(Pair{kOther, value, frame.elements});
}

void TreeBuilder::read_content(Frame& frame, const char* from, const char* to) {
  const char* p = from;
  while (p < to) {
    const char* lt =
        static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(to - p)));
    if (lt == nullptr) lt = to;
    if (lt > p) {
      std::string_view text(p, static_cast<std::size_t>(lt - p));
      if (text.find('&') != std::string_view::npos) {
        if (auto expanded = xml::expand_references(text, expand_scratch_)) text = expanded.value();
      }
      add_text_piece(frame, text, false);
    }
    if (lt == to) break;
    const std::string_view rest(lt, static_cast<std::size_t>(to - lt));
    const bool object = frame.kind == FrameKind::Object;
    if (rest.starts_with("<![CDATA[")) {
      const char* end = find(lt + 9, to, "]]>");
      add_text_piece(frame, std::string_view(lt + 9, static_cast<std::size_t>(end - (lt + 9))),
                     true);
      p = std::min(end + 3, to);
    } else if (rest.starts_with("<!--")) {
      const char* end = find(lt + 4, to, "-->");
      if (options_.comments) {
        static constexpr std::string_view kKeys[] = {"#comment", "#at"};
        const std::uint32_t items[] = {
            add_text(std::string_view(lt + 4, static_cast<std::size_t>(end - (lt + 4)))),
            object ? add_number(frame.elements) : 0};
        add_node(frame, add_object(object ? "\xFF\xFF" "comment-at" : "\xFF\xFF" "comment",
                                   std::span(kKeys, object ? 2 : 1),
                                   std::span(items, object ? 2 : 1)));
        ++frame.nodes;
      }
      p = std::min(end + 3, to);
    } else if (rest.starts_with("<?")) {
      const char* end = find(lt + 2, to, "?>");
      if (options_.processing_instructions) {
        const std::string_view body(lt + 2, static_cast<std::size_t>(end - (lt + 2)));
        std::size_t target = 0;
        while (target < body.size() && !is_ws(body[target])) ++target;
        const std::string_view data = trim(body.substr(target));
        std::string_view keys[3] = {"#pi"};
        std::uint32_t items[3] = {add_text(body.substr(0, target))};
        std::size_t count = 1;
        std::string signature("\xFF\xFFpi");
        if (!data.empty()) {
          keys[count] = "#data";
          items[count++] = add_text(data);
          signature += "-data";
        }
        if (object) {
          keys[count] = "#at";
          items[count++] = add_number(frame.elements);
          signature += "-at";
        }
        add_node(frame, add_object(signature, std::span(keys, count), std::span(items, count)));
        ++frame.nodes;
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
  if (holds_text && frame.nodes == 0 && pending_text_.size() == frame.text_from_offset &&
      std::memchr(span.data(), '<', span.size()) == nullptr &&
      std::memchr(span.data(), '&', span.size()) == nullptr) {
    text = span;
  } else {
    read_content(frame, frame.text_from, lt);
    text = std::string_view(pending_text_).substr(frame.text_from_offset);
  }
  const Frame done = frame;
  const std::uint32_t value =
      done.kind == FrameKind::Object ? finish_object(done, text) : finish_generic(done, text);
  pairs_.resize(done.pairs_from);
  pending_text_.resize(done.text_from_offset);
  extra_keys_.resize(done.extra_from);
  scopes_.resize(done.scopes_from);
  frames_.pop_back();
  if (frames_.empty()) {
    tree_.root = value;
    complete_ = true;
    return;
  }
  if (done.kind == FrameKind::Object) {
    pairs_.push_back(Pair{done.ordinal, value, done.at});
  } else {
    add_node(frames_.back(), value);
  }
}

std::uint32_t TreeBuilder::finish_generic(const Frame& frame, std::string_view text) {
  keys_.clear();
  items_.clear();
  run_.clear();
  signature_.assign("\xFF\xFFg");
  keys_.push_back("#name");
  items_.push_back(add_text(frame.name));
  if (const std::string_view ns = namespace_of(frame.name); !ns.empty()) {
    keys_.push_back("#ns");
    items_.push_back(add_text(ns));
    signature_.push_back('n');
  }
  if (frame.in_other) {
    keys_.push_back("#at");
    items_.push_back(add_number(frame.at));
    signature_.push_back('a');
  }
  for (std::size_t i = frame.pairs_from; i < pairs_.size(); ++i) {
    const Pair& pair = pairs_[i];
    if (pair.ordinal == kOther) {
      run_.push_back(pair.value);
    } else {
      const std::string& key = extra_keys_[frame.extra_from + (pair.ordinal - kUndeclared)];
      keys_.push_back(key);
      items_.push_back(pair.value);
      signature_.push_back('\0');
      signature_.append(key);
    }
  }
  if (frame.nodes == 0) {
    if (!text.empty()) {
      keys_.push_back("#text");
      items_.push_back(add_text(text));
      signature_.append("\0#text", 6);
    }
  } else {
    if (!trim(text).empty()) {
      const std::uint32_t t = add_text(text);
      run_.push_back(add_object(kTextSignature, kTextKeys, {&t, 1}));
    }
    keys_.push_back("#children");
    items_.push_back(add_array(run_));
    signature_.append("\0#children", 10);
  }
  return add_object(signature_, keys_, items_);
}

std::uint32_t TreeBuilder::finish_object(const Frame& frame, std::string_view text) {
  const TypeShape& type = table_.types[frame.type];
  if (type.text != TextKind::None) {
    const std::uint32_t value = text_value(text, type.text);
    // A text without attributes is the value itself, unless something else must be kept with it.
    if (type.attributes.empty() && pairs_.size() == frame.pairs_from) return value;
    pairs_.push_back(Pair{kText, value, 0});
  }
  return emit_object(frame.type, frame.pairs_from, frame.extra_from);
}

void TreeBuilder::group_rounds(const TypeShape& type, std::size_t from, std::size_t extra_from) {
  const auto attributes = static_cast<std::uint32_t>(type.attributes.size());
  const auto declared = static_cast<std::uint32_t>(attributes + type.children.size());
  auto group_of = [&](const Pair& pair) -> std::uint8_t {
    return pair.ordinal >= attributes && pair.ordinal < declared
               ? type.children[pair.ordinal - attributes].group
               : 0;
  };
  std::vector<Pair> members;
  std::vector<Pair> rounds;
  for (std::uint8_t g = 1; g <= type.groups.size(); ++g) {
    const GroupShape& group = type.groups[g - 1];
    const TypeShape& round_type = table_.types[group.type];
    std::uint32_t first_member = 0;
    while (first_member < type.children.size() && type.children[first_member].group != g) {
      ++first_member;
    }
    members.clear();
    for (std::size_t i = from; i < pairs_.size(); ++i) {
      if (group_of(pairs_[i]) == g) members.push_back(pairs_[i]);
    }
    // A member at or before the previous one's place in the sequence starts a new round.
    std::size_t k = 0;
    while (k < members.size()) {
      const std::size_t round_from = pairs_.size();
      std::uint32_t last = 0;
      for (; k < members.size(); ++k) {
        const std::string_view name = type.children[members[k].ordinal - attributes].name;
        std::uint32_t member = 0;
        while (member + 1 < round_type.children.size() && round_type.children[member].name != name) {
          ++member;
        }
        if (pairs_.size() != round_from && member <= last) break;
        pairs_.push_back(Pair{static_cast<std::uint32_t>(round_type.attributes.size()) + member,
                              members[k].value, members[k].at});
        last = member;
      }
      const std::uint32_t at = pairs_[round_from].at;
      const std::uint32_t value = emit_object(group.type, round_from, extra_from);
      pairs_.resize(round_from);
      rounds.push_back(Pair{attributes + first_member, value, at});
    }
  }
  const auto end = std::remove_if(pairs_.begin() + static_cast<std::ptrdiff_t>(from), pairs_.end(),
                                  [&](const Pair& pair) { return group_of(pair) != 0; });
  pairs_.erase(end, pairs_.end());
  pairs_.insert(pairs_.end(), rounds.begin(), rounds.end());
}

std::uint32_t TreeBuilder::emit_object(std::uint32_t type_index, std::size_t from,
                                       std::size_t extra_from) {
  const TypeShape& type = table_.types[type_index];
  if (!type.groups.empty()) group_rounds(type, from, extra_from);
  const auto attributes = static_cast<std::uint32_t>(type.attributes.size());
  const auto declared = static_cast<std::uint32_t>(attributes + type.children.size());
  const auto begin = pairs_.begin() + static_cast<std::ptrdiff_t>(from);
  // Key order: declared attributes, undeclared ones, children, "#text", "#other".
  auto rank = [attributes](std::uint32_t ordinal) -> std::uint64_t {
    const std::uint64_t band = ordinal < attributes ? 0 : ordinal >= kUndeclared && ordinal < kText ? 1 : 2;
    return (band << 32) | ordinal;
  };
  auto by_ordinal = [&rank](const Pair& a, const Pair& b) { return rank(a.ordinal) < rank(b.ordinal); };
  // In document order, which is mostly key order already.
  if (!std::is_sorted(begin, pairs_.end(), by_ordinal)) {
    std::stable_sort(begin, pairs_.end(), by_ordinal);
  }

  keys_.clear();
  items_.clear();
  other_.clear();
  signature_.assign(reinterpret_cast<const char*>(&type_index), sizeof type_index);
  std::size_t i = from;
  while (i < pairs_.size()) {
    const std::uint32_t ordinal = pairs_[i].ordinal;
    std::size_t end = i + 1;
    while (end < pairs_.size() && pairs_[end].ordinal == ordinal) ++end;
    if (ordinal < attributes) {
      keys_.push_back(type.attributes[ordinal].key);
      items_.push_back(pairs_[i].value);
      put_ordinal(signature_, ordinal);
    } else if (ordinal < declared) {
      const ChildShape& child = type.children[ordinal - attributes];
      put_ordinal(signature_, ordinal);
      if (child.repeatable || child.group != 0) {
        keys_.push_back(child.group != 0 ? type.groups[child.group - 1].key : child.name);
        run_.clear();
        for (std::size_t k = i; k < end; ++k) run_.push_back(pairs_[k].value);
        items_.push_back(add_array(run_));
      } else {
        keys_.push_back(child.name);
        items_.push_back(pairs_[i].value);
        // Further occurrences of an element that cannot repeat go to "#other", named.
        for (std::size_t k = i + 1; k < end; ++k) {
          const std::uint32_t entry[] = {add_text(child.name), add_number(pairs_[k].at),
                                         pairs_[k].value};
          other_.push_back(Pair{kOther, add_object(kRepeatSignature, kRepeatKeys, entry),
                                pairs_[k].at});
        }
      }
    } else if (ordinal < kText) {
      const std::string& key = extra_keys_[extra_from + (ordinal - kUndeclared)];
      keys_.push_back(key);
      items_.push_back(pairs_[i].value);
      signature_.append("\xFF\xFF", 2).append(key).push_back('\0');
    } else if (ordinal == kText) {
      keys_.push_back("#text");
      items_.push_back(pairs_[i].value);
      put_ordinal(signature_, 0xFFFE);
    } else {
      other_.insert(other_.end(), pairs_.begin() + static_cast<std::ptrdiff_t>(i),
                    pairs_.begin() + static_cast<std::ptrdiff_t>(end));
    }
    i = end;
  }
  if (!other_.empty()) {
    std::stable_sort(other_.begin(), other_.end(),
                     [](const Pair& a, const Pair& b) { return a.at < b.at; });
    run_.clear();
    for (const Pair& pair : other_) run_.push_back(pair.value);
    keys_.push_back("#other");
    items_.push_back(add_array(run_));
    put_ordinal(signature_, 0xFFFD);
  }
  return add_object(signature_, keys_, items_);
}

}  // namespace cadenza::tree
