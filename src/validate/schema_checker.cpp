#include "validate/schema_checker.h"

#include <algorithm>
#include <utility>

#include "validate/lexical.h"

namespace cadenza::validate {

namespace {

using schema::kNoIndex;

constexpr std::string_view kXsiNamespace = "http://www.w3.org/2001/XMLSchema-instance";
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
  std::size_t cut = kLongest;
  while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80) --cut;
  return std::string("'") + std::string(value.substr(0, cut)) + "...'";
}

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

SchemaChecker::SchemaChecker(ErnVersion version, std::string_view document)
    : tables_(schema::tables(version)),
      version_(version),
      document_(document),
      edition_(schema::newest_edition(tables_)),
      patterns_(tables_.patterns.size()) {}

SchemaChecker::~SchemaChecker() = default;

void SchemaChecker::report(FindingList& out, std::size_t offset, std::string_view rule,
                           std::string message) {
  Finding f;
  f.offset = offset;
  f.rule = rule;
  f.message = std::move(message);
  out.add(std::move(f));
}

std::string_view SchemaChecker::namespace_of(std::string_view prefix) const {
  if (prefix == "xml") return kXmlNamespace;
  for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it) {
    if (it->prefix == prefix) return it->uri;
  }
  return {};
}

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

const Pattern* SchemaChecker::pattern(std::uint16_t index) {
  auto& slot = patterns_[index];
  if (!slot) {
    auto compiled = Pattern::compile(schema::text(tables_, tables_.patterns[index]));
    slot = compiled ? std::make_unique<Pattern>(std::move(*compiled)) : nullptr;
  }
  return slot->get();
}

void SchemaChecker::check_value(std::uint16_t simple, std::string_view value,
                                std::string_view what, std::size_t offset, FindingList& out) {
  const schema::SimpleType& type = tables_.simple_types[simple];
  auto fail = [&](std::string_view rule, std::string message) {
    ++value_failures_;
    report(out, offset, rule, std::move(message));
  };
  if (!valid_lexical(type.builtin, value)) {
    fail("schema.datatype",
           std::string(what) + std::string(": ") + shown(value) + " is not a valid " +
               std::string(builtin_name(type.builtin)));
    return;
  }
  for (std::uint16_t t = simple; t != kNoIndex; t = tables_.simple_types[t].base) {
    const schema::SimpleType& level = tables_.simple_types[t];
    if (level.pattern == kNoIndex) continue;
    const Pattern* p = pattern(level.pattern);
    if (p != nullptr && !p->matches(value)) {
      fail("schema.pattern",
             std::string(what) + std::string(": ") + shown(value) + " does not match the pattern " +
                 std::string(schema::text(tables_, tables_.patterns[level.pattern])));
      return;
    }
  }
  const schema::ValueSet* set = schema::value_set_of(tables_, simple);
  // An AVS type without enumerations (3.8.2 PriceType, SheetMusicType, ...) takes any string.
  if (set == nullptr || set->count == 0 ||
      schema::value_allowed(tables_, simple, value, edition_)) {
    return;
  }
  const std::string set_name(schema::text(tables_, tables_.simple_types[set->type].name));
  std::string message = std::string(what) + std::string(": ") + shown(value) + " is not an allowed value of " +
                        set_name;
  if (tables_.editions.size() > 1) {
    message += std::string(" in AVS edition ") + std::string(schema::text(tables_, tables_.editions[edition_]));
    if ((set->editions & (1u << edition_)) == 0) {
      message += " (that edition has no " + set_name + ")";
    }
  }
  message += edition_note_;
  fail("avs.value", std::move(message));
}

void SchemaChecker::check_attributes(const Frame& frame,
                                     const std::vector<TagAttribute>& attributes,
                                     FindingList& out) {
  const std::uint16_t type = frame.type;
  std::string buffer;
  for (const TagAttribute& a : attributes) {
    if (is_namespace_declaration(a.name)) continue;
    const auto [prefix, local] = split_name(a.name);
    if (!prefix.empty()) {
      const std::string_view uri = namespace_of(prefix);
      if (uri == kXsiNamespace) continue;  // xsi:schemaLocation and the like, on any element
      report(out, frame.offset, "schema.attribute-unknown",
             std::string(frame.name) + " has an attribute " +
                 std::string(qualified(uri, local, buffer)) +
                 " that its type does not declare (DDEX's attributes are in no namespace)");
      continue;
    }
    const schema::AttributeDecl* decl =
        type == kNoIndex ? nullptr : schema::find_attribute(tables_, type, local);
    if (decl == nullptr) {
      report(out, frame.offset, "schema.attribute-unknown",
             std::string(frame.name) + std::string(" has an attribute ") + std::string(local) +
                 " that its type does not declare");
      continue;
    }
    check_value(decl->type, a.value, std::string(frame.name) + std::string("@") + std::string(local),
                frame.offset, out);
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
      report(out, frame.offset, "schema.attribute-missing",
             std::string(frame.name) + std::string(" lacks its required attribute ") + std::string(name));
    }
  }
}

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

void SchemaChecker::on_start(std::string_view qualified_name, std::size_t offset,
                             std::size_t content_begin,
                             const std::vector<TagAttribute>& attributes, FindingList& out) {
  for (const TagAttribute& a : attributes) {
    if (a.name == "xmlns") {
      bindings_.push_back({{}, a.value, frames_.size() + 1});
    } else if (a.name.starts_with("xmlns:")) {
      bindings_.push_back({a.name.substr(6), a.value, frames_.size() + 1});
    }
  }
  const auto [prefix, name] = split_name(qualified_name);
  const std::string_view uri = namespace_of(prefix);
  if (frames_.empty()) {
    start_root(name, uri, offset, attributes, out);
    frames_.back().content_begin = content_begin;
    return;
  }
  Frame& parent = frames_.back();
  Frame frame{kNoIndex, kNoIndex, kNoIndex, false, false, false, name, offset, content_begin};
  text_.clear();
  if (!parent.checked) {
    frames_.push_back(frame);
    return;
  }
  std::string buffer;
  const schema::ElementDecl* decl = nullptr;
  if (parent.type == kNoIndex ||
      tables_.complex_types[parent.type].content != schema::Content::Elements) {
    // Reported at the parent, as the fault is its content.
    if (!parent.content_failed) {
      parent.content_failed = true;
      report(out, parent.offset, "schema.unexpected-element",
             std::string(parent.name) + " may hold no child element (its content is " +
                 (parent.simple != kNoIndex ? "text" : "empty") + "), but holds " +
                 std::string(qualified(uri, name, buffer)));
    }
    frames_.push_back(frame);
    return;
  }
  if (uri.empty()) decl = schema::find_element(tables_, parent.type, name);
  if (decl == nullptr || !parent.content_failed) {
    const std::uint16_t index =
        decl == nullptr ? kNoIndex : static_cast<std::uint16_t>(decl - tables_.elements.data());
    const std::uint16_t next =
        index == kNoIndex ? kNoIndex : schema::next_state(tables_, parent.state, index);
    if (next == kNoIndex) {
      if (!parent.content_failed) {
        std::string message = std::string(qualified(uri, name, buffer)) + " is not expected in " +
                              std::string(parent.name) + " here";
        if (!uri.empty() && schema::find_element(tables_, parent.type, name) != nullptr) {
          message += " (its children are in no namespace, but this one is in " +
                     std::string(uri) + ")";
        } else if (decl == nullptr) {
          message += std::string(" (") + std::string(parent.name) + " declares no such child)";
        }
        message += "; expected " + expected_after(parent);
        report(out, offset, "schema.unexpected-element", std::move(message));
        parent.content_failed = true;
      }
    } else {
      parent.state = next;
    }
  }
  if (decl != nullptr) {
    frame.checked = true;
    if (decl->shape == schema::Shape::Leaf) {
      frame.simple = decl->type;
    } else {
      const schema::ComplexType& ct = tables_.complex_types[decl->type];
      frame.type = decl->type;
      frame.state = ct.first_state;
      frame.simple = ct.content == schema::Content::Text ? ct.text_type : kNoIndex;
    }
  }
  frames_.push_back(frame);
  if (frame.checked) check_attributes(frames_.back(), attributes, out);
}

void SchemaChecker::on_text(std::string_view text, FindingList& out) {
  if (frames_.empty()) return;
  Frame& frame = frames_.back();
  if (!frame.checked) return;
  if (frame.simple != kNoIndex) {
    text_.append(text);
    return;
  }
  // Whitespace between elements (also around comments) is no content.
  const bool blank = text.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (!blank && !frame.text_reported) {
    frame.text_reported = true;
    report(out, frame.offset, "schema.text-not-allowed",
           std::string(frame.name) + " may hold only child elements, but holds the text " +
               shown(text));
  }
}

void SchemaChecker::on_end(std::size_t end_offset, FindingList& out) {
  if (frames_.empty()) return;
  const Frame frame = frames_.back();
  frames_.pop_back();
  while (!bindings_.empty() && bindings_.back().depth > frames_.size()) bindings_.pop_back();
  if (!frame.checked) return;
  if (frame.simple != kNoIndex) {
    const schema::SimpleType& type = tables_.simple_types[frame.simple];
    std::string_view value = text_;
    // Strings keep their whitespace: take the content as written when it is plain text.
    if (preserves_whitespace(type.builtin) && end_offset >= frame.content_begin) {
      const std::string_view raw =
          document_.substr(frame.content_begin, end_offset - frame.content_begin);
      if (raw.find('<') == std::string_view::npos && raw.find('&') == std::string_view::npos) {
        value = raw;
      }
    }
    if (!preserves_whitespace(type.builtin)) {
      // Collapsed: leading and trailing whitespace do not count.
      const std::size_t first = value.find_first_not_of(" \t\r\n");
      value = first == std::string_view::npos
                  ? std::string_view{}
                  : value.substr(first, value.find_last_not_of(" \t\r\n") - first + 1);
    }
    check_value(frame.simple, value, frame.name, frame.offset, out);
    text_.clear();
    return;
  }
  if (frame.type != kNoIndex && !frame.content_failed &&
      tables_.complex_types[frame.type].content == schema::Content::Elements &&
      !tables_.states[frame.state].accepting) {
    report(out, frame.offset, "schema.missing-element",
           std::string(frame.name) + " ends before its content is complete: expected " +
               expected_after(frame));
  }
}

}  // namespace cadenza::validate
