#include "transform/engine.h"

#include <algorithm>
#include <utility>

#include "xml/escape.h"

namespace cadenza {

using xml::EventKind;

GraphEngine::GraphEngine(std::string_view document, ErnVersion version,
                         const SecurityLimits& limits)
    : reader_(document), version_(version), limits_(limits) {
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

void GraphEngine::count_tag(std::string_view name) {
  ++stats_.element_count;
  auto colon = name.find(':');
  std::string_view prefix = colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon);
  if (!seen_root_) {
    seen_root_ = true;
    root_prefix_ = prefix;
    return;
  }
  // An extension element: one whose prefix differs from the root element's. ERN messages
  // prefix only the root, so unprefixed children are the message's own; a prefixed element
  // (another namespace, e.g. a partner's extension) is counted, also when the root has none.
  if (colon != std::string_view::npos && prefix != root_prefix_) ++stats_.extension_count;
}

bool GraphEngine::on_tag(const xml::Event& event, std::size_t position, bool is_start) {
  if (security_depth_ + 1 > limits_.max_element_depth) {
    fail(errors::DepthLimitExceeded{static_cast<std::size_t>(security_depth_ + 1),
                                    static_cast<std::size_t>(limits_.max_element_depth)});
    return false;
  }
  std::string_view name = event.name();
  count_tag(name);

  // The element logic checks the name, then the attributes; its first error is kept, but the
  // security checks of the remaining attributes still run.
  std::optional<ParseError> tag_error;
  bool check = element_active_;
  if (check) {
    if (auto s = validator_.check_element_name(name, position); !s) {
      tag_error = std::move(s.error());
      check = false;
    }
  }
  xml::AttributeIterator attributes(event);
  xml::Attribute attribute;
  for (;;) {
    auto step = attributes.next(attribute);
    if (step == xml::AttributeIterator::Step::End) break;
    if (step == xml::AttributeIterator::Step::Error) {
      fail(errors::XmlError{"Attribute error: " + attributes.error()});
      return false;
    }
    ++stats_.attribute_count;
    std::string_view key = attribute.name;
    if (key.substr(0, 5) == "xmlns" && (key.size() == 5 || key[5] == ':')) ++stats_.namespace_count;
    if (auto s = check_utf8(key, 0); !s) {
      fail(std::move(s.error()));
      return false;
    }
    if (auto s = check_utf8(attribute.value, 0); !s) {
      fail(std::move(s.error()));
      return false;
    }
    auto expanded = xml::expand_references(attribute.value, attribute_scratch_);
    if (!expanded) {
      fail(errors::SimpleXmlError{"Attribute unescape error: " + expanded.error()});
      return false;
    }
    if (check) {
      if (auto s = XmlValidator::check_attribute(key, expanded.value(), position); !s) {
        tag_error = std::move(s.error());
        check = false;
      }
    }
  }
  if (is_start) ++security_depth_;
  if (tag_error) element_fail(std::move(*tag_error));
  return true;
}

bool GraphEngine::on_text(const xml::Event& event, std::size_t position) {
  std::string_view raw = event.content;
  if (auto s = check_utf8(raw, position); !s) {
    fail(std::move(s.error()));
    return false;
  }
  // "&" are counted per text event: with document type declarations refused no reference
  // expands to more than one character, so a running total over the document bounds nothing.
  auto ampersands = static_cast<std::uint64_t>(std::count(raw.begin(), raw.end(), '&'));
  if (ampersands > limits_.max_entity_expansions) {
    fail(errors::SecurityViolation{"Entity expansions " + std::to_string(ampersands) +
                                   " exceed maximum allowed " +
                                   std::to_string(limits_.max_entity_expansions)});
    return false;
  }
  if (!element_active_) return true;

  std::string_view decoded = raw;
  if (ampersands != 0) {
    auto expanded = xml::expand_references(raw, text_scratch_);
    if (auto s = XmlValidator::check_text(expanded, position); !s) {
      element_fail(std::move(s.error()));
      return true;
    }
    decoded = expanded.value();
  }
  if (!header_reader_.done()) header_reader_.on_text(decoded);
  switch (active_) {
    case Active::None: break;
    case Active::Release:
      if (release_reader_.wants_text()) release_reader_.on_text(decoded);
      break;
    case Active::SoundRecording:
      if (sound_recording_reader_.wants_text()) sound_recording_reader_.on_text(decoded);
      break;
    case Active::Deal:
      if (deal_reader_.wants_text()) deal_reader_.on_text(decoded);
      break;
  }
  return true;
}

std::optional<GraphEngine::Step> GraphEngine::element_start(Tag tag) {
  switch (active_) {
    case Active::None:
      break;
    case Active::Release:
      ++nesting_;
      release_reader_.on_start(tag);
      return std::nullopt;
    case Active::SoundRecording:
      ++nesting_;
      sound_recording_reader_.on_start(tag);
      return std::nullopt;
    case Active::Deal:
      ++nesting_;
      deal_reader_.on_start(tag);
      return std::nullopt;
  }
  // Outside the readers the structure check also bounds the nesting, at a fixed depth.
  if (validator_.depth() > kValidatorMaxDepth) {
    element_fail(errors::DepthLimitExceeded{validator_.depth(), kValidatorMaxDepth});
    return std::nullopt;
  }
  switch (tag) {
    case Tag::kReleaseList: in_release_list_ = true; break;
    case Tag::kResourceList: in_resource_list_ = true; break;
    case Tag::kDealList: in_deal_list_ = true; break;
    case Tag::kRelease:
      if (in_release_list_) {
        active_ = Active::Release;
        nesting_ = 1;
        release_reader_.begin(version_);
      }
      break;
    case Tag::kSoundRecording:
      if (in_resource_list_) {
        active_ = Active::SoundRecording;
        nesting_ = 1;
        sound_recording_reader_.begin(version_);
      }
      break;
    case Tag::kReleaseDeal:
      if (in_deal_list_) {
        active_ = Active::Deal;
        nesting_ = 1;
        deal_reader_.begin();
      }
      break;
    default: break;
  }
  return std::nullopt;
}

std::optional<GraphEngine::Step> GraphEngine::element_end(Tag tag) {
  switch (active_) {
    case Active::None:
      switch (tag) {
        case Tag::kReleaseList: in_release_list_ = false; break;
        case Tag::kResourceList: in_resource_list_ = false; break;
        case Tag::kDealList: in_deal_list_ = false; break;
        default: break;
      }
      return std::nullopt;
    case Active::Release:
      release_reader_.on_end(tag);
      if (--nesting_ != 0) return std::nullopt;
      release_ = release_reader_.finish();
      active_ = Active::None;
      return Step::Release;
    case Active::SoundRecording:
      sound_recording_reader_.on_end(tag);
      if (--nesting_ != 0) return std::nullopt;
      resource_ = sound_recording_reader_.finish();
      active_ = Active::None;
      return Step::Resource;
    case Active::Deal:
      deal_reader_.on_end(tag);
      if (--nesting_ != 0) return std::nullopt;
      deal_ = deal_reader_.finish();
      active_ = Active::None;
      return Step::Deal;
  }
  return std::nullopt;
}

GraphEngine::Step GraphEngine::advance() {
  if (final_) return *final_;
  for (;;) {
    const xml::Event event = reader_.next();
    const std::size_t position = reader_.position();
    switch (event.kind) {
      case EventKind::Error:
        return fail(errors::XmlError{"XML parsing error: " + reader_.error_message()});

      case EventKind::StartTag:
      case EventKind::EmptyTag: {
        const bool is_start = event.kind == EventKind::StartTag;
        if (!on_tag(event, position, is_start)) return Step::Fault;
        // Empty-element tags take part in neither the header nor the element dispatch.
        if (!element_active_ || !is_start) break;
        const std::string_view name = event.name();
        const Tag tag = classify_tag(name);
        if (!header_reader_.done()) header_reader_.on_start(tag);
        validator_.open(name);
        if (auto step = element_start(tag)) return *step;
        break;
      }

      case EventKind::EndTag: {
        if (security_depth_ > 0) --security_depth_;
        if (!element_active_) break;
        const std::string_view name = event.name();
        if (auto s = validator_.close(name, position); !s) {
          element_fail(std::move(s.error()));
          break;
        }
        const Tag tag = classify_tag(name);
        if (!header_reader_.done()) header_reader_.on_end(tag);
        if (auto step = element_end(tag)) return *step;
        break;
      }

      case EventKind::Text:
        if (!on_text(event, position)) return Step::Fault;
        break;

      case EventKind::CData:
        if (element_active_) {
          if (auto s = XmlValidator::check_cdata(event.content, position); !s) {
            element_fail(std::move(s.error()));
          }
        }
        break;

      case EventKind::Comment:
        ++stats_.comment_count;
        break;

      case EventKind::DocType:
        if (limits_.disable_dtd) {
          return fail(errors::SecurityViolation{"DTD declarations are disabled for security"});
        }
        break;

      case EventKind::Declaration:
      case EventKind::ProcessingInstruction:
        break;

      case EventKind::EndOfInput:
        if (element_active_) {
          if (auto s = validator_.check_end_of_input(position); !s) element_fail(std::move(s.error()));
        }
        if (element_error_) return fail(std::move(*element_error_));
        final_ = Step::End;
        return Step::End;
    }
  }
}

}  // namespace cadenza
