#include "transform/engine.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tree/builder.h"
#include "validate/validator.h"
#include "xml/chars.h"
#include "xml/escape.h"
#include "xml/scan.h"

namespace cadenza {

using xml::EventKind;

GraphEngine::GraphEngine(std::string_view document, ErnVersion version,
                         const SecurityLimits& limits)
    : reader_(document), version_(version), limits_(limits) {
  if (document.starts_with("\xEF\xBB\xBF")) bom_bytes_ = 3;
  header_reader_.begin(version);
}

GraphEngine::Step GraphEngine::fail(ParseError error) {
  fault_ = std::move(error);
  final_ = Step::Fault;
  return Step::Fault;
}

void GraphEngine::element_fail(ParseError error) {
  element_error_ = std::move(error);
  element_active_ = false;
  active_ = Active::None;
}

namespace {

// An ASCII-only text is valid UTF-8; most texts and names are, so the full check is rare.
inline bool is_ascii(std::string_view s) {
  const char* p = s.data();
  std::size_t n = s.size();
  std::uint64_t bits = 0;
  for (; n >= 8; p += 8, n -= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    bits |= w;
  }
  for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
  return (bits & 0x8080808080808080ULL) == 0;
}

inline Status check_utf8_fast(std::string_view bytes, std::size_t offset) {
  if (is_ascii(bytes)) return Ok{};
  return check_utf8(bytes, offset);
}

// One pass over a text or attribute value for what the checks need to know of it.
struct ByteScan {
  bool high_bits;  // a non-ASCII byte: the UTF-8 check must run
  bool less_than;  // a '<'
  std::size_t ampersands;
};

// '<', '&' and bytes above 0x7F: what makes a value need more than a glance.
struct ValueMark {
  static bool byte(char c) { return c == '<' || c == '&' || static_cast<unsigned char>(c) >= 0x80; }
  static std::uint64_t word(std::uint64_t w) {
    return xml::scan::first_equal(w, '<') | xml::scan::first_equal(w, '&') |
           (w & xml::scan::kHighs);
  }
#if defined(__SSE2__)
  static __m128i vec(__m128i v) {
    return _mm_or_si128(_mm_or_si128(xml::scan::equal(v, '<'), xml::scan::equal(v, '&')), v);
  }
#endif
};

inline ByteScan scan_bytes(std::string_view s) {
  // Most values hold none of them: one vector scan says so.
  const std::size_t first = xml::scan::find_first<ValueMark>(s.data(), 0, s.size());
  unsigned high = 0;
  unsigned less = 0;
  std::size_t amp = 0;
  for (const char c : s.substr(first)) {
    const auto b = static_cast<unsigned char>(c);
    high |= b;
    less |= (b == '<');
    amp += (b == '&');
  }
  return ByteScan{(high & 0x80) != 0, less != 0, amp};
}

inline bool is_namespace_declaration(std::string_view key) {
  return key.substr(0, 5) == "xmlns" && (key.size() == 5 || key[5] == ':');
}

// The readers' element kinds for the children of a ResourceList.
inline std::optional<ResourceType> resource_type_of(Tag tag) {
  switch (tag) {
    case Tag::kSoundRecording: return ResourceType::SoundRecording;
    case Tag::kVideo: return ResourceType::Video;
    case Tag::kImage: return ResourceType::Image;
    case Tag::kText: return ResourceType::Text;
    case Tag::kSheetMusic: return ResourceType::SheetMusic;
    case Tag::kMIDI: return ResourceType::MIDI;
    case Tag::kSoftware: return ResourceType::Software;
    case Tag::kUserDefinedResource: return ResourceType::UserDefinedResource;
    default: return std::nullopt;
  }
}

}  // namespace

bool GraphEngine::is_extension(std::string_view name) {
  // ERN messages prefix only the root, so unprefixed children are the message's own; a
  // prefixed element of another prefix (a partner's extension namespace, say) is counted,
  // also when the root has no prefix.
  const auto colon = name.find(':');
  const std::string_view prefix =
      colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
  if (!seen_root_) {
    seen_root_ = true;
    root_prefix_ = prefix;
    return false;
  }
  return colon != std::string_view::npos && prefix != root_prefix_;
}

void GraphEngine::known_name(const ElementName& known, Tag& tag) {
  tag = known.tag;
  stats_.extension_count += known.extension;
}

bool GraphEngine::on_tag(const xml::Event& event, bool is_start, Tag& tag,
                         TagAttributes& wanted) {
  if (security_depth_ + 1 > limits_.max_element_depth) {
    fail(errors::DepthLimitExceeded{static_cast<std::size_t>(security_depth_ + 1),
                                    static_cast<std::size_t>(limits_.max_element_depth)});
    return false;
  }
  const std::string_view name = event.name();
  const bool root = stats_.element_count == 0;
  ++stats_.element_count;

  // The element logic checks the name, then the attributes; its first error is kept, but the
  // security checks of the remaining attributes still run.
  bool check = element_active_;
  if (const ElementName* known = element_names_.find(name)) {
    known_name(*known, tag);
  } else {
    const bool extension = is_extension(name);
    stats_.extension_count += extension;
    tag = classify_tag(name);
    if (auto s = XmlValidator::check_element_name(name, reader_.offset_of(name)); !s) {
      if (check) {
        element_fail(std::move(s.error()));
        check = false;
      }
    } else {
      element_names_.insert(name, ElementName{tag, extension});
    }
  }

  // Most tags have no attributes: their content is their name.
  if (event.content.size() != event.name_length) {
    if (const TagOutcome* known = tag_outcomes_.find(event.content)) {
      static_cast<AttributeFlags&>(wanted) = known->wanted;
      stats_.attribute_count += known->attributes;
      stats_.namespace_count += known->namespaces;
    } else {
      const std::size_t attributes_before = stats_.attribute_count;
      const std::size_t namespaces_before = stats_.namespace_count;
      const bool checked = check;
      if (!on_attributes(event, root, check, wanted)) return false;
      if (checked && check && !root) {
        tag_outcomes_.insert(
            event.content,
            TagOutcome{wanted, static_cast<std::uint32_t>(stats_.attribute_count - attributes_before),
                       static_cast<std::uint32_t>(stats_.namespace_count - namespaces_before)});
      }
    }
    wanted.tag = event.content;
    wanted.name_length = static_cast<std::uint32_t>(event.name_length);
  }
  if (is_start) ++security_depth_;
  return true;
}

bool GraphEngine::on_attributes(const xml::Event& event, bool root,
                                bool& check, TagAttributes& wanted) {
  xml::AttributeIterator attributes(event, reader_.offset_of(event.content));
  xml::Attribute attribute;
  for (;;) {
    const auto step = attributes.next(attribute);
    if (step == xml::AttributeIterator::Step::End) break;
    if (step == xml::AttributeIterator::Step::Error) {
      fail(errors::XmlError{"Attribute error: " + attributes.error()});
      return false;
    }
    ++stats_.attribute_count;
    const std::string_view key = attribute.name;
    const AttributeName* known = attribute_names_.find(key);
    AttributeKind kind = AttributeKind::Other;
    if (known) {
      stats_.namespace_count += known->namespace_declaration;
      kind = known->kind;
    } else {
      if (key == "IsDefault") {
        kind = AttributeKind::IsDefault;
      } else if (key == "TitleType") {
        kind = AttributeKind::TitleType;
      } else if (key == "LanguageAndScriptCode") {
        kind = AttributeKind::Language;
      } else if (key == "ReleaseProfileVersionId") {
        kind = AttributeKind::ReleaseProfile;
      }
      stats_.namespace_count += is_namespace_declaration(key);
      if (auto s = check_utf8_fast(key, reader_.offset_of(key)); !s) {
        fail(std::move(s.error()));
        return false;
      }
    }
    const ByteScan scan = scan_bytes(attribute.value);
    if (scan.high_bits) {
      if (auto s = check_utf8(attribute.value, reader_.offset_of(attribute.value)); !s) {
        fail(std::move(s.error()));
        return false;
      }
    }
    std::string_view expanded = attribute.value;
    if (scan.ampersands != 0) {
      std::size_t fault = 0;
      auto e = xml::expand_references(attribute.value, attribute_scratch_, &fault);
      if (!e) {
        fail(XmlValidator::attribute_unescape_error(e.error(),
                                                    reader_.offset_of(attribute.value) + fault));
        return false;
      }
      expanded = e.value();
    }
    if (!known) {
      if (auto s = XmlValidator::check_attribute_name(key, reader_.offset_of(key)); s) {
        attribute_names_.insert(key, AttributeName{is_namespace_declaration(key), kind});
      } else if (check) {
        element_fail(std::move(s.error()));
        check = false;
      }
    }
    switch (kind) {
      case AttributeKind::Other: break;
      case AttributeKind::IsDefault:
        wanted.is_default = expanded == "true" || expanded == "1";
        break;
      case AttributeKind::TitleType: wanted.display_title_type = expanded == "DisplayTitle"; break;
      case AttributeKind::Language:
        if (root) root_language_.assign(expanded);
        wanted.other_language = expanded != root_language_;
        break;
      case AttributeKind::ReleaseProfile:
        if (root) release_profile_.assign(xml::trim_white_space(expanded));
        break;
    }
    // The value as written: a bare '&' has failed its expansion above, so only '<' is left.
    if (check && scan.less_than) {
      if (auto s = XmlValidator::check_attribute_value(attribute.value, reader_.offset_of(key));
          !s) {
        element_fail(std::move(s.error()));
        check = false;
      }
    }
  }
  return true;
}

[[gnu::noinline]] void GraphEngine::deliver_piece(std::string_view piece) {
  if (!piece.empty()) deliver_text(piece);
}

void GraphEngine::deliver_text(std::string_view decoded) {
  if (validator_) validator_->on_text(decoded);
  if (!header_reader_.done()) header_reader_.on_text(decoded);
  switch (active_) {
    case Active::None:
      if (in_update_indicator_) update_indicator_ += decoded;
      break;
    case Active::Release:
      if (release_reader_.wants_text()) release_reader_.on_text(decoded);
      break;
    case Active::Resource:
      if (resource_reader_.wants_text()) resource_reader_.on_text(decoded);
      break;
    case Active::Deal:
      if (deal_reader_.wants_text()) deal_reader_.on_text(decoded);
      break;
    case Active::Party:
      if (party_reader_.wants_text()) party_reader_.on_text(decoded);
      break;
    case Active::Visibility:
      if (visibility_reader_.wants_text()) visibility_reader_.on_text(decoded);
      break;
  }
}

bool GraphEngine::on_text(const xml::Event& event) {
  std::string_view raw = event.content;
  // The reader's scan for the end of the text saw whether it holds non-ASCII bytes or '&'.
  if (event.has_non_ascii) {
    if (auto s = check_utf8(raw, reader_.offset_of(raw)); !s) {
      fail(std::move(s.error()));
      return false;
    }
  }
  // "&" are counted per text event: with document type declarations refused no reference
  // expands to more than one character, so a running total over the document bounds nothing.
  const std::uint64_t ampersands =
      event.has_ampersand ? static_cast<std::uint64_t>(std::count(raw.begin(), raw.end(), '&'))
                          : 0;
  if (ampersands > limits_.max_entity_expansions) {
    fail(errors::SecurityViolation{"Entity expansions " + std::to_string(ampersands) +
                                   " exceed maximum allowed " +
                                   std::to_string(limits_.max_entity_expansions)});
    return false;
  }
  if (!element_active_) return true;

  const std::string_view gap = run_.gap_before_text(raw);
  std::string_view decoded = raw;
  if (ampersands != 0) {
    std::size_t fault = 0;
    auto expanded = xml::expand_references(raw, text_scratch_, &fault);
    if (auto s = XmlValidator::check_text(expanded, reader_.offset_of(raw) + fault); !s) {
      element_fail(std::move(s.error()));
      return true;
    }
    decoded = expanded.value();
  }
  if (!gap.empty()) [[unlikely]] deliver_piece(gap);
  deliver_text(decoded);
  return true;
}

void GraphEngine::element_start(Tag tag, const TagAttributes& attributes) {
  switch (active_) {
    case Active::None: break;
    case Active::Release:
      release_reader_.on_start(tag, ++nesting_, attributes);
      return;
    case Active::Resource:
      resource_reader_.on_start(tag, ++nesting_, attributes);
      return;
    case Active::Deal:
      deal_reader_.on_start(tag, ++nesting_, attributes);
      return;
    case Active::Party:
      party_reader_.on_start(tag, ++nesting_, attributes);
      return;
    case Active::Visibility:
      visibility_reader_.on_start(tag, ++nesting_);
      return;
  }
  // Outside the readers the structure check also bounds the nesting, at a fixed depth.
  if (open_tags_.size() > kValidatorMaxDepth) {
    element_fail(errors::DepthLimitExceeded{open_tags_.size(), kValidatorMaxDepth});
    return;
  }
  auto activate = [this](Active reader) {
    active_ = reader;
    nesting_ = 1;
  };
  switch (tag) {
    case Tag::kPartyList: in_party_list_ = true; break;
    case Tag::kReleaseList: in_release_list_ = true; break;
    case Tag::kResourceList: in_resource_list_ = true; break;
    case Tag::kDealList: in_deal_list_ = true; break;
    case Tag::kUpdateIndicator:
      if (open_tags_.size() == 2) {
        in_update_indicator_ = true;
        update_indicator_.clear();
      }
      break;
    case Tag::kParty:
      if (in_party_list_) {
        activate(Active::Party);
        party_reader_.begin(&parties_);
      }
      break;
    case Tag::kRelease:
    case Tag::kTrackRelease:
      if (in_release_list_) {
        activate(Active::Release);
        release_reader_.begin(version_, tag == Tag::kTrackRelease, lists_.releases);
      }
      break;
    case Tag::kReleaseVisibility:
      if (in_deal_list_ && open_tags_.size() == 3) {
        activate(Active::Visibility);
        visibility_reader_.begin(&visibilities_);
      }
      break;
    case Tag::kReleaseDeal:
      if (in_deal_list_) {
        activate(Active::Deal);
        deal_reader_.begin(lists_.deals);
      }
      break;
    default:
      if (in_resource_list_) {
        if (const auto type = resource_type_of(tag)) {
          activate(Active::Resource);
          resource_reader_.begin(version_, *type, lists_.resources);
        }
      }
      break;
  }
}

std::optional<GraphEngine::Step> GraphEngine::element_end(Tag tag) {
  switch (active_) {
    case Active::None:
      switch (tag) {
        case Tag::kPartyList: in_party_list_ = false; break;
        case Tag::kReleaseList: in_release_list_ = false; break;
        case Tag::kResourceList: in_resource_list_ = false; break;
        case Tag::kDealList: in_deal_list_ = false; break;
        case Tag::kUpdateIndicator:
          if (in_update_indicator_) {
            in_update_indicator_ = false;
            update_indicator_.assign(xml::trim_white_space(update_indicator_));
          }
          break;
        default: break;
      }
      return std::nullopt;
    case Active::Release:
      release_reader_.on_end(tag, nesting_);
      if (--nesting_ != 0) return std::nullopt;
      active_ = Active::None;
      return Step::Release;
    case Active::Resource:
      resource_reader_.on_end(tag, nesting_);
      if (--nesting_ != 0) return std::nullopt;
      active_ = Active::None;
      return Step::Resource;
    case Active::Deal:
      deal_reader_.on_end(tag, nesting_);
      if (--nesting_ != 0) return std::nullopt;
      active_ = Active::None;
      return Step::Deal;
    case Active::Visibility:
      visibility_reader_.on_end(tag, nesting_);
      if (--nesting_ != 0) return std::nullopt;
      active_ = Active::None;  // built in place in visibilities_
      return std::nullopt;
    case Active::Party:
      party_reader_.on_end(tag, nesting_);
      if (--nesting_ != 0) return std::nullopt;
      party_reader_.finish();  // built in place in parties_
      active_ = Active::None;
      return std::nullopt;
  }
  return std::nullopt;
}

// Inlined into each place of the reader that makes an event, where the kind is mostly known.
[[gnu::always_inline]] inline std::optional<GraphEngine::Step> GraphEngine::on_event(
    const xml::Event& event) {
  switch (event.kind) {
    case EventKind::Error:
      return fail(errors::XmlError{"XML parsing error: " + reader_.located_error_message()});

    case EventKind::StartTag:
    case EventKind::EmptyTag: {
      const bool is_start = event.kind == EventKind::StartTag;
      Tag tag = Tag::kOther;
      TagAttributes attributes;
      // Most tags are a known name without attributes, well within the depth limit (the root
      // is never one: it sets what later names are compared with).
      const ElementName* known = nullptr;
      if (event.content.size() == event.name_length &&
          security_depth_ < limits_.max_element_depth && stats_.element_count != 0 &&
          (known = element_names_.find(event.content)) != nullptr) {
        ++stats_.element_count;
        known_name(*known, tag);
        if (is_start) ++security_depth_;
      } else if (!on_tag(event, is_start, tag, attributes)) {
        return Step::Fault;
      }
      if (validator_ && element_active_) validator_->on_start(event);
      if (tree_ != nullptr) {
        // Just past the '>' (an empty-element tag's content stops before its "/>").
        tree_->on_start(event, event.content.data() + event.content.size() + (is_start ? 1 : 2));
      }
      // Empty-element tags take part in neither the header nor the element dispatch.
      if (!element_active_ || !is_start) break;
      if (!header_reader_.done()) header_reader_.on_start(tag);
      open_tags_.push_back(tag);
      element_start(tag, attributes);
      break;
    }

    case EventKind::EndTag: {
      if (security_depth_ > 0) --security_depth_;
      if (tree_ != nullptr) {
        const char* gt = event.content.data() + event.content.size();
        while (*gt != '>') ++gt;  // the reader found it: "</name" whitespace? ">"
        tree_->on_end(event, gt + 1);
      }
      if (!element_active_) break;
      if (validator_) validator_->on_end(event);
      // The reader reports an end tag only when it matches the innermost open start tag
      // byte for byte (any other is an Error event, a security fault): the structure check's
      // comparison of the names cannot fail here.
      const Tag tag = open_tags_.back();
      open_tags_.pop_back();
      if (!header_reader_.done()) header_reader_.on_end(tag);
      if (auto step = element_end(tag)) return *step;
      break;
    }

    case EventKind::Text:
      if (!on_text(event)) return Step::Fault;
      break;

    case EventKind::CData:
    case EventKind::Comment:
    case EventKind::DocType:
    case EventKind::Declaration:
    case EventKind::ProcessingInstruction:
    case EventKind::EndOfInput:
      return on_other_event(event);
  }
  return std::nullopt;
}

// The events other than tags and text: rare, so kept out of the reader's inlined loop.
[[gnu::noinline]] std::optional<GraphEngine::Step> GraphEngine::on_other_event(
    const xml::Event& event) {
  switch (event.kind) {
    case EventKind::CData:
      // Character data of the element, as text is, verbatim.
      if (element_active_) {
        if (auto s = XmlValidator::check_cdata(event.content, reader_.offset_of(event.content));
            !s) {
          element_fail(std::move(s.error()));
          break;
        }
        deliver_piece(run_.gap_before_markup(event));
        if (validator_) validator_->on_cdata();
        deliver_piece(event.content);
      }
      break;

    case EventKind::Comment:
      ++stats_.comment_count;
      if (element_active_) deliver_piece(run_.gap_before_markup(event));
      break;

    case EventKind::DocType:
      if (limits_.disable_dtd) {
        return fail(errors::SecurityViolation{"DTD declarations are disabled for security"});
      }
      break;

    case EventKind::Declaration:
    case EventKind::ProcessingInstruction:
      if (element_active_) deliver_piece(run_.gap_before_markup(event));
      break;

    case EventKind::EndOfInput:
      if (element_active_) {
        // The reader's open elements are the structure check's: the element logic, active
        // from the start, saw every start and end tag the reader did.
        if (reader_.open_elements() != 0) {
          std::vector<std::string_view> open = reader_.open_element_names();
          for (std::string_view& name : open) name = XmlValidator::local_name(name);
          element_fail(XmlValidator::check_all_closed(open, reader_.position()).error());
        }
      }
      if (element_error_) return fail(std::move(*element_error_));
      final_ = Step::End;
      return Step::End;

    default: break;  // tags and text are on_event's
  }
  return std::nullopt;
}

GraphEngine::Step GraphEngine::advance() {
  if (final_) return *final_;
  for (;;) {
    const std::optional<Step> step = reader_.read(
        [this](const xml::Event& event) __attribute__((always_inline)) { return on_event(event); });
    if (step) return *step;
  }
}

}  // namespace cadenza
