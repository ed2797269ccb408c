/*
 * Checks a message against the schema tables of its version as its events arrive, without building
 * a tree. frames_ holds one frame per open element: on_start looks the name up in the parent's
 * type, advances the parent's state in its content automaton, pushes the new frame and checks the
 * attributes. on_text collects the text of elements that take it, and on_end checks that text or
 * whether the children were complete. A frame with checked false silences everything below it, so
 * one unknown element gives one finding. Lookups that recur are cached in steps_, plans_,
 * patterns_, allowed_ and passed_tags_.
 */
#include "validate/schema_checker.h"

#include <algorithm>
#include <utility>

#include "validate/lexical.h"
#include "xml/escape.h"

namespace cadenza::validate {

namespace {

using schema::kNoIndex;

constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
// The xml prefix is bound without a declaration, so namespace_of answers it from here instead of
// from bindings_.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

std::pair<std::string_view, std::string_view> split_name(std::string_view qualified) {
  const auto colon = qualified.find(':');
  if (colon == std::string_view::npos) return {{}, qualified};
  return {qualified.substr(0, colon), qualified.substr(colon + 1)};
}

bool is_namespace_declaration(std::string_view name) {
  return name == "xmlns" || name.starts_with("xmlns:");
}

// The message text of a value: quoted, long ones cut.
std::string shown(std::string_view value) {
  constexpr std::size_t kLongest = 80;
  if (value.size() <= kLongest) return std::string("'") + std::string(value) + "'";
  // value[cut] is the first byte left out. If it is a UTF-8 continuation byte, cut moves back to
  // the start of that character so that none is split: for a three-byte character at bytes 79 to
  // 81, cut goes from 80 to 79.
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return std::string("'") + std::string(value.substr(0, cut)) + "...'";
}

// The result views either local or buffer, so buffer must outlive it and must not be reused while
// it is in use.
std::string_view qualified(std::string_view uri, std::string_view local, std::string& buffer) {
  if (uri.empty()) return local;
  buffer = std::string("{") + std::string(uri) + std::string("}") + std::string(local);
  return buffer;
}

std::string_view version_number(ErnVersion version) {
  switch (version) {
    case ErnVersion::V3_8_2: return "3.8.2";
    case ErnVersion::V4_2: return "4.2";
    case ErnVersion::V4_3: return "4.3";
  }
  return "";
}

// The message's version as MessageSchemaVersionId writes it.
std::string_view version_id(ErnVersion version) {
  switch (version) {
    case ErnVersion::V3_8_2: return "ern/382";
    case ErnVersion::V4_2: return "ern/42";
    case ErnVersion::V4_3: return "ern/43";
  }
  return "";
}

}  // namespace

// The newest edition applies until start_root finds another one named. plans_ and patterns_ get
// one slot per table entry, so table indexes address them directly; the slots are filled at first
// use.
SchemaChecker::SchemaChecker(ErnVersion version, std::string_view document)
    : tables_(schema::tables(version)),
      version_(version),
      document_(document),
      edition_(schema::newest_edition(tables_)),
      plans_(tables_.simple_types.size()),
      patterns_(tables_.patterns.size()) {}

SchemaChecker::~SchemaChecker() = default;

// Counts an omitted error when it answers false, so call it once per finding and after the other
// conditions, as in !parent.content_failed && room(out). Callers build their message only on true.
bool SchemaChecker::room(FindingList& out) {
  if (out.has_room()) return true;
  out.count_omitted(Severity::Error);
  return false;
}

void SchemaChecker::report(FindingList& out, std::size_t offset, std::string_view rule,
                           std::string message) {
  Finding f;
  f.offset = offset;
  f.rule = rule;
  f.message = std::move(message);
  out.add(std::move(f));
}

std::string_view SchemaChecker::namespace_of(std::string_view prefix) const {
  if (prefix.empty() && default_bindings_ == 0) return {};  // most names: no prefix, no default
  if (prefix == "xml") return kXmlNamespace;
  // Searched from the newest binding back, so an inner declaration hides an outer one of the same
  // prefix. An inner xmlns=\"\" is found first as well and gives the empty URI, which means no
  // namespace.
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->prefix == prefix) return it->uri;
  }
  return {};
}

// Lists the children that the frame's state has transitions for. With A and B possible the text is
// \"one of A, B\", and an accepting state adds that the element may also end. frame.state must be
// a real state, so callers use this for element content only.
std::string SchemaChecker::expected_after(const Frame& frame) const {
  std::string names;
  for (const schema::Transition& t : schema::transitions_of(tables_, frame.state)) {
    if (!names.empty()) names += ", ";
    names += schema::text(tables_, tables_.elements[t.element].name);
  }
  const bool accepting = tables_.states[frame.state].accepting;
  if (names.empty()) return std::string("nothing more (the end of ") + std::string(frame.name) + ")";
  if (accepting) return "one of " + names + std::string(" or the end of ") + std::string(frame.name);
  return "one of " + names;
}

// Compiles a pattern at first use. The slot tells three cases apart: empty means not tried yet, a
// null pointer means compile refused the source, and otherwise it holds the pattern. Keeping the
// null avoids a second attempt, and check_value skips such a pattern.
const Pattern* SchemaChecker::pattern(std::uint16_t index) {
  auto& slot = patterns_[index];
  if (!slot) {
    auto compiled = Pattern::compile(schema::text(tables_, tables_.patterns[index]));
    slot = compiled ? std::make_unique<Pattern>(std::move(*compiled)) : nullptr;
  }
  return slot->get();
}

const SchemaChecker::Plan& SchemaChecker::plan(std::uint16_t simple) {
  Plan& p = plans_[simple];
  if (p.ready) return p;
  p.ready = true;
  p.builtin = tables_.simple_types[simple].builtin;
  // Walks from the type up through its bases, since a restriction adds to the patterns it
  // inherits: a value has to match the ones of the bases as well as its own.
  for (std::uint16_t t = simple; t != kNoIndex; t = tables_.simple_types[t].base) {
    const std::uint16_t pattern = tables_.simple_types[t].pattern;
    if (pattern != kNoIndex && p.pattern_count < std::size(p.patterns)) {
      p.patterns[p.pattern_count++] = pattern;
    }
  }
  const schema::ValueSet* set = schema::value_set_of(tables_, simple);
  // An AVS type without enumerations (3.8.2 PriceType, SheetMusicType, ...) takes any string.
  p.set = set != nullptr && set->count != 0 ? set : nullptr;
  return p;
}

// Two results mean failure: no decl when the parent's type declares no such child, and a decl
// without next when the child is declared but not allowed at this point. The cache key leaves out
// parent.type, so a state must belong to a single type. decl is turned into an index by its
// distance from the start of tables_.elements, so it must point into that table.
SchemaChecker::Step SchemaChecker::step(const Frame& parent, std::string_view name) {
  if (const Step* known = steps_.find(parent.state, name)) return *known;
  const schema::ElementDecl* decl = schema::find_element(tables_, parent.type, name);
  Step s{kNoIndex, kNoIndex};
  if (decl != nullptr) {
    s.decl = static_cast<std::uint16_t>(decl - tables_.elements.data());
    s.next = schema::next_state(tables_, parent.state, s.decl);
  }
  steps_.insert(parent.state, name, s);
  return s;
}

void SchemaChecker::read_attributes(const xml::Event& tag) {
  attributes_.clear();
  if (tag.content.size() == tag.name_length) return;
  // The engine has checked the attributes' syntax, UTF-8 and references already.
  std::size_t expanded = 0;
  xml::AttributeIterator it(tag);
  xml::Attribute attribute;
  while (it.next(attribute) == xml::AttributeIterator::Step::Attribute) {
    std::string_view value = attribute.value;
    // Only a value with a reference needs a copy. The strings of expanded_ are reused from tag to
    // tag, so these views last until the next read_attributes, and growing expanded_ must not move
    // strings already handed out.
    if (value.find('&') != std::string_view::npos) {
      if (expanded_.size() <= expanded) expanded_.emplace_back();
      std::string& store = expanded_[expanded++];
      std::string scratch;
      auto e = xml::expand_references(value, scratch);
      // Copied because the expanded text may lie in scratch, which ends with this block. If
      // expansion fails, the value is used as written.
      store.assign(e ? e.value() : value);
      value = store;
    }
    attributes_.push_back({attribute.name, value});
  }
}

// Applies the datatype, then the patterns, then the allowed values, and stops at the first that
// fails, so a value gives at most one finding. An empty attribute means the value is the element's
// own text.
void SchemaChecker::check_value(std::uint16_t simple, std::string_view value,
                                std::string_view element, std::string_view attribute,
                                std::size_t offset, FindingList& out) {
  const Plan& p = plan(simple);
  if (!keeps_whitespace(p.builtin)) {
    // Collapsed: whitespace around the value does not count.
    const std::size_t first = value.find_first_not_of(" \t\r\n");
    // Trims the ends but leaves inner whitespace alone: for \" 12\\n\" first is 1 and the last
    // index is 2, which gives the length 2. A blank value becomes empty.
    value = first == std::string_view::npos
                ? std::string_view{}
                : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
  }
  auto fail = [&](std::string_view rule, std::string message) {
    std::string what(element);
    if (!attribute.empty()) what.append("@").append(attribute);
    report(out, offset, rule, what.append(": ").append(message));
  };
  if (!valid_lexical(p.builtin, value)) {
    if (!counted_room(out)) return;
    fail("schema.datatype",
         shown(value) + " is not a valid " + std::string(builtin_name(p.builtin)));
    return;
  }
  for (std::uint8_t i = 0; i < p.pattern_count; ++i) {
    const Pattern* compiled = pattern(p.patterns[i]);
    if (compiled != nullptr && !compiled->matches(value)) {
      if (!counted_room(out)) return;
      fail("schema.pattern",
           shown(value) + " does not match the pattern " +
               std::string(schema::text(tables_, tables_.patterns[p.patterns[i]])));
      return;
    }
  }
  if (p.set == nullptr) return;
  bool allowed;
  // The key holds type and value but not the edition, so edition_ must be settled before the first
  // lookup; start_root does that before it checks attributes. Refusals are cached too, yet each
  // occurrence is still reported.
  if (const bool* known = allowed_.find(simple, value)) {
    allowed = *known;
  } else {
    allowed = schema::value_allowed(tables_, simple, value, edition_);
    allowed_.insert(simple, value, allowed);
  }
  if (allowed || !counted_room(out)) return;
  const std::string set_name(schema::text(tables_, tables_.simple_types[p.set->type].name));
  std::string message = shown(value) + " is not an allowed value of " + set_name;
  if (tables_.editions.size() > 1) {
    message += std::string(" in AVS edition ") +
               std::string(schema::text(tables_, tables_.editions[edition_]));
    // editions is a bit set with bit i for edition i: edition_ 2 tests the bit of value 4. A clear
    // bit means the whole set is absent from that edition, not just this value.
    if ((p.set->editions & (1u << edition_)) == 0) {
      message += " (that edition has no " + set_name + ")";
    }
  }
  message += edition_note_;
  fail("avs.value", std::move(message));
}

void SchemaChecker::check_instance_attribute(const Frame& frame, std::string_view local,
                                             std::string_view value, FindingList& out) {
  if (local == "schemaLocation" || local == "noNamespaceSchemaLocation") return;
  std::string message;
  // Reported whatever the value, so xsi:nil=\"false\" is a finding too.
  if (local == "nil") {
    // No element of DDEX's schemas is nillable.
    message = std::string(frame.name) + " has xsi:nil, but its declaration is not nillable";
  } else if (local == "type") {
    // No type of DDEX's schemas derives from another: xsi:type may only name the element's own.
    const std::string_view named = split_name(value).second;
    // A complex type's name goes before that of its text type; a leaf has only the simple one. own
    // may be empty, and the test below then keeps an empty xsi:type from matching it.
    const std::string_view own =
        frame.type != kNoIndex ? schema::text(tables_, tables_.complex_types[frame.type].name)
        : frame.simple != kNoIndex ? schema::text(tables_, tables_.simple_types[frame.simple].name)
                                   : std::string_view{};
    if (!own.empty() && named == own) return;
    message = std::string(frame.name) + " has xsi:type " + shown(value) +
              ", which names no type it may take (its type is " + std::string(own) + ")";
  } else {
    message = std::string(frame.name) + " has the attribute xsi:" + std::string(local) +
              ", which XML Schema does not define";
  }
  if (room(out)) report(out, frame.offset, "schema.attribute-unknown", std::move(message));
}

// Goes over the attributes twice: first each one present is looked up in the type, then each
// required declaration is looked for among those present. Findings carry the offset of the
// element.
void SchemaChecker::check_attributes(const Frame& frame,
                                     const std::vector<TagAttribute>& attributes,
                                     FindingList& out) {
  const std::uint16_t type = frame.type;
  std::string buffer;
  for (const TagAttribute& a : attributes) {
    if (is_namespace_declaration(a.name)) continue;
    const auto [prefix, local] = split_name(a.name);
    // An attribute without a prefix is in no namespace, even under a default one, so only prefixed
    // names are resolved. The comparison is by URI, because a message may bind any prefix to the
    // xsi namespace.
    if (!prefix.empty()) {
      const std::string_view uri = namespace_of(prefix);
      if (uri == kXsiNamespace) {
        check_instance_attribute(frame, local, a.value, out);
        continue;
      }
      if (room(out)) report(out, frame.offset, "schema.attribute-unknown",
             std::string(frame.name) + " has an attribute " +
                 std::string(qualified(uri, local, buffer)) +
                 " that its type does not declare (DDEX's attributes are in no namespace)");
      continue;
    }
    const schema::AttributeDecl* decl =
        type == kNoIndex ? nullptr : schema::find_attribute(tables_, type, local);
    if (decl == nullptr) {
      if (room(out)) report(out, frame.offset, "schema.attribute-unknown",
             std::string(frame.name) + std::string(" has an attribute ") + std::string(local) +
                 " that its type does not declare");
      continue;
    }
    check_value(decl->type, a.value, frame.name, local, frame.offset, out);
  }
  if (type == kNoIndex) return;
  const schema::ComplexType& ct = tables_.complex_types[type];
  for (const schema::AttributeDecl& decl :
       tables_.attributes.subspan(ct.first_attribute, ct.attribute_count)) {
    if (!decl.required) continue;
    const std::string_view name = schema::text(tables_, decl.name);
    const bool present = std::any_of(attributes.begin(), attributes.end(),
                                     [&](const TagAttribute& a) { return a.name == name; });
    if (!present) {
      if (room(out)) report(out, frame.offset, "schema.attribute-missing",
             std::string(frame.name) + std::string(" lacks its required attribute ") + std::string(name));
    }
  }
}

// Pushes a frame on both paths, as on_start goes on to write to frames_.back(). With a wrong root
// the frame stays unchecked, so the rest of the message adds no schema findings to this one.
void SchemaChecker::start_root(std::string_view name, std::string_view uri, std::size_t offset,
                               const std::vector<TagAttribute>& attributes, FindingList& out) {
  Frame frame{kNoIndex, kNoIndex, kNoIndex, false, false, false, name, offset, 0};
  const std::string_view ns = schema::text(tables_, tables_.namespace_uri);
  const std::uint16_t type = schema::find_root(tables_, name);
  std::string buffer;
  if (uri != ns || type == kNoIndex) {
    std::string roots;
    for (const schema::Root& r : tables_.roots) {
      roots += (roots.empty() ? "" : ", ") + std::string(schema::text(tables_, r.name));
    }
    report(out, offset, "schema.root",
           std::string("the root element ") + std::string(qualified(uri, name, buffer)) +
               std::string(" is not a message of ERN ") + std::string(version_number(version_)) +
               ": expected one of " + roots + std::string(" in the namespace ") + std::string(ns));
    frames_.push_back(frame);
    return;
  }
  // The allowed-value edition: 4.3 messages name theirs.
  for (const TagAttribute& a : attributes) {
    if (a.name == "AvsVersionId" && tables_.editions.size() > 1) {
      const int edition = schema::find_edition(tables_, a.value);
      // A negative result means the edition is unknown: edition_ keeps the newest, and the note is
      // added to each later avs.value message.
      if (edition >= 0) {
        edition_ = edition;
      } else {
        edition_note_ = std::string("; the message's AvsVersionId ") + shown(a.value) +
                        " is no edition known here, so the newest was used";
      }
    }
    if (a.name == "MessageSchemaVersionId" && version_ == ErnVersion::V3_8_2 &&
        a.value != version_id(version_)) {
      Finding f;
      f.offset = offset;
      f.rule = "message.version-id";
      f.message = std::string("MessageSchemaVersionId ") + shown(a.value) + " does not name the version of " +
                  std::string("the namespace ") + std::string(ns) + std::string(" (") + std::string(version_id(version_)) + ")";
      f.severity = Severity::Warning;
      out.add(std::move(f));
    }
  }
  const schema::ComplexType& ct = tables_.complex_types[type];
  frame.type = type;
  frame.state = ct.first_state;
  frame.simple = ct.content == schema::Content::Text ? ct.text_type : kNoIndex;
  frame.checked = true;
  frames_.push_back(frame);
  check_attributes(frames_.back(), attributes, out);
}

// Declarations are bound before the tag's own name is resolved, because they already apply to it.
// Attributes are otherwise read only if read_all asks for it or the tag is not found in
// passed_tags_ further down.
void SchemaChecker::on_start(const xml::Event& tag, std::size_t offset,
                             std::size_t content_begin, bool read_all, FindingList& out) {
  const bool has_attributes = tag.content.size() != tag.name_length;
  bool read = false;
  // The root, and tags that may declare namespaces, are always read.
  if (has_attributes &&
      (read_all || frames_.empty() || tag.content.find("xmlns") != std::string_view::npos)) {
    read_attributes(tag);
    read = true;
    for (const TagAttribute& a : attributes_) {
      if (a.name == "xmlns") {
        // The depth is that of the frame about to be pushed. A binding on the root gets 1, and
        // when the root's end leaves frames_ empty, 1 > 0 makes on_end drop it.
        bindings_.push_back({{}, a.value, frames_.size() + 1});
        ++default_bindings_;
      } else if (a.name.starts_with("xmlns:")) {
        bindings_.push_back({a.name.substr(6), a.value, frames_.size() + 1});
      }
    }
  } else {
    attributes_.clear();
  }
  const auto [prefix, name] = split_name(tag.name());
  const std::string_view uri = namespace_of(prefix);
  if (frames_.empty()) {
    start_root(name, uri, offset, attributes_, out);
    frames_.back().content_begin = content_begin;
    return;
  }
  // Do not use parent after a push_back below, which may move the frames.
  Frame& parent = frames_.back();
  Frame frame{kNoIndex, kNoIndex, kNoIndex, false, false, false, name, offset, content_begin};
  text_view_ = {};
  text_joined_ = false;
  if (!parent.checked) {
    frames_.push_back(frame);
    return;
  }
  std::string buffer;
  if (parent.type == kNoIndex ||
      tables_.complex_types[parent.type].content != schema::Content::Elements) {
    // Reported at the parent, as the fault is its content.
    if (!parent.content_failed) {
      // The flag limits this to one finding per parent, however many children follow, and is set
      // even when there is no room to report.
      parent.content_failed = true;
      if (room(out)) report(out, parent.offset, "schema.unexpected-element",
             std::string(parent.name) + " may hold no child element (its content is " +
                 (parent.simple != kNoIndex ? "text" : "empty") + "), but holds " +
                 std::string(qualified(uri, name, buffer)));
    }
    frames_.push_back(frame);
    return;
  }
  const Step s = uri.empty() ? step(parent, name) : Step{kNoIndex, kNoIndex};
  const schema::ElementDecl* decl = s.decl == kNoIndex ? nullptr : &tables_.elements[s.decl];
  // Judges the child's position. After the first fault the parent's state stands still and later
  // children are not judged for order, which avoids a chain of follow-on findings. If A, B, C is
  // required and A, C, B comes, C is reported and B is not, but both are still checked inside
  // because their declarations are known.
  if (decl == nullptr || !parent.content_failed) {
    if (s.next == kNoIndex) {
      if (!parent.content_failed && room(out)) {
        std::string message = std::string(qualified(uri, name, buffer)) + " is not expected in " +
                              std::string(parent.name) + " here";
        // Tells apart a name that would be known but for its namespace and one the parent does not
        // declare at all. Without either note, the child is declared but out of place.
        if (!uri.empty() && schema::find_element(tables_, parent.type, name) != nullptr) {
          message += " (its children are in no namespace, but this one is in " +
                     std::string(uri) + ")";
        } else if (decl == nullptr) {
          message += std::string(" (") + std::string(parent.name) + " declares no such child)";
        }
        message += "; expected " + expected_after(parent);
        report(out, offset, "schema.unexpected-element", std::move(message));
      }
      parent.content_failed = true;
    } else {
      parent.state = s.next;
    }
  }
  if (decl == nullptr) {
    frames_.push_back(frame);
    return;
  }
  frame.checked = true;
  if (decl->shape == schema::Shape::Leaf) {
    frame.simple = decl->type;
  } else {
    const schema::ComplexType& ct = tables_.complex_types[decl->type];
    frame.type = decl->type;
    frame.state = ct.first_state;
    frame.simple = ct.content == schema::Content::Text ? ct.text_type : kNoIndex;
  }
  frames_.push_back(frame);
  // A tag whose text passed under this type before passes again (its attributes are the same
  // bytes): "<TitleText LanguageAndScriptCode=\"en\">" and the like recur by the thousand.
  const std::uint32_t key = frame.type != kNoIndex ? frame.type : (0x10000u | frame.simple);
  // Complex type indexes fit in 16 bits, so bit 16 of the key marks a simple type: complex type 5
  // has key 5 and simple type 5 has 0x10005. Without it the two could share an entry.
  if (passed_tags_.find(key, tag.content) != nullptr) return;
  if (has_attributes && !read) read_attributes(tag);
  // Only a tag that left the total unchanged is remembered, so a faulty one is checked and
  // reported each time it recurs. A tag without attributes is checked too, as it may lack a
  // required one.
  const std::size_t before = out.total();
  check_attributes(frames_.back(), attributes_, out);
  if (out.total() == before) passed_tags_.insert(key, tag.content, true);
}

// Unlike on_text, this does not look at the content, so a CDATA section of mere whitespace is
// reported too. Both share text_reported, which allows one such finding per element.
void SchemaChecker::on_cdata(FindingList& out) {
  if (frames_.empty()) return;
  Frame& frame = frames_.back();
  if (!frame.checked || frame.simple != kNoIndex || frame.text_reported) return;
  frame.text_reported = true;
  if (room(out)) {
    report(out, frame.offset, "schema.text-not-allowed",
           std::string(frame.name) + " may hold only child elements, but holds a CDATA section");
  }
}

void SchemaChecker::on_text(std::string_view text, FindingList& out) {
  if (frames_.empty()) return;
  Frame& frame = frames_.back();
  if (!frame.checked) return;
  if (frame.simple != kNoIndex) {
    if (text_view_.empty() && !text_joined_) {
      text_view_ = text;  // mostly the only piece: no copy
    } else {
      if (!text_joined_) {
        text_.assign(text_view_);
        text_joined_ = true;
      }
      // The view is taken again after append, which may move the storage of text_.
      text_.append(text);
      text_view_ = text_;
    }
    return;
  }
  // Whitespace between elements (also around comments) is no content.
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (!blank && !frame.text_reported) {
    frame.text_reported = true;
    if (room(out)) report(out, frame.offset, "schema.text-not-allowed",
           std::string(frame.name) + " may hold only child elements, but holds the text " +
               shown(text));
  }
}

void SchemaChecker::on_end(std::size_t end_offset, FindingList& out) {
  if (frames_.empty()) return;
  const Frame frame = frames_.back();
  frames_.pop_back();
  // Drops the bindings declared on the element just closed; frames_ is already one shorter here.
  // default_bindings_ must go down with them, as namespace_of relies on it for its shortcut.
  while (!bindings_.empty() && bindings_.back().depth > frames_.size()) {
    default_bindings_ -= bindings_.back().prefix.empty();
    bindings_.pop_back();
  }
  if (!frame.checked) return;
  if (frame.simple != kNoIndex) {
    const schema::SimpleType& type = tables_.simple_types[frame.simple];
    std::string_view value = text_view_;
    // Strings keep their whitespace: take the content as written when it is plain text.
    if (keeps_whitespace(type.builtin) && end_offset >= frame.content_begin) {
      const std::string_view raw =
          document_.substr(frame.content_begin, end_offset - frame.content_begin);
      // The one piece of text, a view into raw, with only whitespace around it: raw is the
      // value as written. (A reference or a comment makes the piece a copy, or a second one.)
      const char* piece = text_view_.data();
      const bool inside = !text_joined_ && !text_view_.empty() && piece >= raw.data() &&
                          piece + text_view_.size() <= raw.data() + raw.size();
      auto blank = [](std::string_view s) {
        return s.find_first_not_of(" \t\r\n") == std::string_view::npos;
      };
      if (inside) {
        // For the raw content \" Blue \" with the piece \"Blue\", before is 1 and both sides are
        // blank, so the value becomes \" Blue \" with its spaces.
        const std::size_t before = static_cast<std::size_t>(piece - raw.data());
        if (blank(raw.substr(0, before)) && blank(raw.substr(before + text_view_.size()))) {
          value = raw;
        }
      } else if (text_view_.empty() && !text_joined_ && blank(raw)) {
        value = raw;
      }
    }
    // Runs even when no text came, so an empty element is checked as an empty value.
    check_value(frame.simple, value, frame.name, {}, frame.offset, out);
    text_view_ = {};
    text_joined_ = false;
    return;
  }
  // Skipped after a content fault, because the state stopped there and would give a misleading
  // list of expected children.
  if (frame.type != kNoIndex && !frame.content_failed &&
      tables_.complex_types[frame.type].content == schema::Content::Elements &&
      !tables_.states[frame.state].accepting) {
    if (room(out)) report(out, frame.offset, "schema.missing-element",
           std::string(frame.name) + " ends before its content is complete: expected " +
               expected_after(frame));
  }
}

}  // namespace cadenza::validate
