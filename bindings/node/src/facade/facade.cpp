#include "facade/facade.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include "facade/input_context.h"
#include "parser/stream.h"
#include "util/datetime.h"
#include "util/duration.h"
#include "validate/validator.h"

namespace cadenza::node {

namespace {

std::uint32_t cut32(std::uint64_t n) { return static_cast<std::uint32_t>(n); }

std::uint32_t saturate32(std::uint64_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

double seconds_of(const Duration& d) {
  return static_cast<double>(d.seconds) + static_cast<double>(d.nanoseconds) / 1e9;
}

std::optional<std::string> date_text(const std::optional<DateTime>& t) {
  if (!t) return std::nullopt;
  return format_rfc3339(*t);
}

std::vector<JsPerson> to_js_people(std::vector<FlattenedArtist> people) {
  std::vector<JsPerson> out;
  out.reserve(people.size());
  for (FlattenedArtist& person : people) {
    JsPerson& p = out.emplace_back();
    p.name = std::move(person.name);
    p.roles.reserve(person.roles.size());
    for (std::string& role : person.roles) p.roles.push_back(std::move(role));
  }
  return out;
}

std::optional<JsRightsLine> to_js_line(std::optional<RightsLine> line) {
  if (!line) return std::nullopt;
  return JsRightsLine{std::move(line->year), std::move(line->text)};
}

std::optional<std::string> decimal_text(const std::optional<std::uint64_t>& n) {
  if (!n) return std::nullopt;
  return std::to_string(*n);
}

JsTrack to_js_track(FlattenedTrack track) {
  JsTrack out;
  out.track_id = std::move(track.track_id);
  out.title = std::move(track.title);
  out.artist = std::move(track.display_artist);
  out.duration = std::move(track.duration_text);
  out.position = cut32(track.position);
  if (track.disc_number) out.disc_number = static_cast<std::uint32_t>(*track.disc_number);
  out.isrc = std::move(track.isrc);
  out.resource_reference = std::move(track.resource_reference);
  out.subtitle = std::move(track.subtitle);
  out.contributors = to_js_people(std::move(track.contributors));
  return out;
}

JsRelease to_js_release(FlattenedRelease release) {
  JsRelease out;
  out.release_id = std::move(release.release_id);
  if (!release.titles.empty()) out.title = std::move(release.titles.front().text);
  out.default_title = std::move(release.default_title);
  out.subtitle = std::move(release.subtitle);
  out.display_artist = std::move(release.display_artist);
  out.release_type = std::move(release.release_type);
  out.genre = std::move(release.genre);
  out.sub_genre = std::move(release.sub_genre);
  out.track_count = cut32(release.track_count);
  if (release.disc_count) out.disc_count = cut32(*release.disc_count);
  out.release_date = date_text(release.release_date);
  out.original_release_date = date_text(release.original_release_date);
  out.label_name = std::move(release.label_name);
  out.tracks.reserve(release.tracks.size());
  for (FlattenedTrack& track : release.tracks) out.tracks.push_back(to_js_track(std::move(track)));
  out.identifiers.reserve(release.identifiers.size());
  for (Identifier& id : release.identifiers) {
    JsIdentifier& js = out.identifiers.emplace_back();
    js.type = std::string(debug_name(id.id_type));
    js.value = std::move(id.value);
    if (!id.id_namespace.empty()) js.id_namespace = std::move(id.id_namespace);
  }
  out.artists = to_js_people(std::move(release.artists));
  out.contributors = to_js_people(std::move(release.contributors));
  out.p_line = to_js_line(std::move(release.p_line));
  out.c_line = to_js_line(std::move(release.c_line));
  out.parental_warning = std::move(release.parental_warning);
  out.release_types = std::move(release.release_types);
  return out;
}

JsResource to_js_resource(FlattenedResource resource) {
  JsResource out;
  out.bitrate = resource.bitrate;
  if (resource.duration) {
    out.duration_seconds = seconds_of(*resource.duration);
    out.duration_string = duration_text(*resource.duration);
  }
  out.file_format = std::move(resource.file_format);
  if (resource.file_size) out.file_size = std::to_string(*resource.file_size);
  out.resource_id = std::move(resource.resource_id);
  out.resource_type = std::move(resource.resource_type);
  out.sample_rate = resource.sample_rate;
  out.title = std::move(resource.title);
  out.type = std::move(resource.type_as_written);
  out.subtitle = std::move(resource.subtitle);
  out.parental_warning = std::move(resource.parental_warning);
  out.p_line = to_js_line(std::move(resource.p_line));
  out.c_line = to_js_line(std::move(resource.c_line));
  out.files.reserve(resource.files.size());
  for (TechnicalFile& f : resource.files) {
    JsFile& file = out.files.emplace_back();
    file.technical_reference = std::move(f.technical_reference);
    file.type = std::move(f.delivery_type);
    file.codec = std::move(f.codec);
    file.container_format = std::move(f.container_format);
    file.bitrate = f.bitrate;
    file.sample_rate = f.sample_rate;
    file.bits_per_sample = f.bits_per_sample;
    file.channels = f.channels;
    file.is_preview = f.is_preview;
    file.uri = std::move(f.uri);
    file.hash_sum = std::move(f.hash_sum);
    file.hash_algorithm = std::move(f.hash_algorithm);
    file.file_size = decimal_text(f.file_size);
  }
  return out;
}

// The first eight bytes of a key as a big-endian number, zero-filled: keys compare as their
// prefixes do unless the prefixes are equal.
std::uint64_t key_prefix(std::string_view key) {
  std::uint64_t prefix = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    prefix = (prefix << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0U);
  }
  return prefix;
}

std::vector<std::pair<std::string, JsResource>> to_js_resources(
    InsertionOrderedMap<FlattenedResource> resources) {
  using Entry = InsertionOrderedMap<FlattenedResource>::Entry;
  std::vector<Entry> entries = resources.take_entries();
  // The map's keys are distinct: sorting gives the objects' key order.
  struct Ordered {
    std::uint64_t prefix;
    Entry* entry;
  };
  std::vector<Ordered> order;
  order.reserve(entries.size());
  for (Entry& entry : entries) order.push_back({key_prefix(entry.first), &entry});
  std::sort(order.begin(), order.end(), [](const Ordered& a, const Ordered& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return a.entry->first < b.entry->first;
  });
  std::vector<std::pair<std::string, JsResource>> out;
  out.reserve(order.size());
  for (const Ordered& o : order) {
    out.emplace_back(std::move(o.entry->first), to_js_resource(std::move(o.entry->second)));
  }
  return out;
}

JsDeal to_js_deal(FlattenedDeal deal) {
  JsDeal out;
  out.deal_id = std::move(deal.deal_id);
  out.releases = std::move(deal.release_references);
  out.start_date = date_text(deal.start_date);
  out.end_date = date_text(deal.end_date);
  out.territories = std::move(deal.territories);
  out.usage_rights = std::move(deal.usage_rights);
  out.restrictions = std::move(deal.restrictions);
  if (!deal.commercial_model_types.empty()) {
    out.commercial_model = std::move(deal.commercial_model_types.front());
  }
  out.excluded_territories = std::move(deal.excluded_territories);
  out.commercial_models = std::move(deal.commercial_models);
  out.use_types = std::move(deal.use_types);
  out.validity_periods.reserve(deal.validity_periods.size());
  for (const ValidityPeriod& period : deal.validity_periods) {
    out.validity_periods.push_back(JsPeriod{date_text(period.start), date_text(period.end)});
  }
  out.take_down = deal.take_down;
  out.all_deals_cancelled = deal.all_deals_cancelled;
  out.is_pre_order_deal = deal.is_pre_order_deal;
  out.is_promotional = deal.is_promotional;
  out.pre_order_release_date = date_text(deal.pre_order_release_date);
  out.pre_order_preview_date = date_text(deal.pre_order_preview_date);
  out.release_display_start_date = date_text(deal.release_display_start);
  out.track_listing_preview_start_date = date_text(deal.track_listing_preview_start);
  out.cover_art_preview_start_date = date_text(deal.cover_art_preview_start);
  out.clip_preview_start_date = date_text(deal.clip_preview_start);
  out.prices.reserve(deal.prices.size());
  for (Price& p : deal.prices) {
    out.prices.push_back(JsPrice{std::move(p.price_type), std::move(p.price_code),
                                 std::move(p.wholesale_price), std::move(p.wholesale_currency),
                                 std::move(p.suggested_retail_price),
                                 std::move(p.suggested_retail_currency)});
  }
  out.distribution_channels = std::move(deal.distribution_channels);
  out.excluded_distribution_channels = std::move(deal.excluded_distribution_channels);
  out.effective_date = date_text(deal.effective_date);
  return out;
}

JsFidelityInfo fidelity_info(ParseOptions& options) {
  JsFidelityInfo out;
  out.fidelity_level = std::move(options.fidelity_level).value_or("balanced");
  out.canonicalization_algorithm = std::move(options.canonicalization).value_or("db_c14n");
  out.comments_preserved = options.preserve_comments.value_or(false);
  out.extensions_preserved = options.preserve_extensions.value_or(true);
  out.processing_instructions_preserved = options.preserve_processing_instructions.value_or(false);
  out.attribute_order_preserved = options.preserve_attribute_order.value_or(true);
  out.namespace_prefixes_preserved = options.preserve_namespace_prefixes.value_or(true);
  return out;
}

std::size_t text_bytes(const std::string& s) { return s.size(); }
std::size_t text_bytes(const std::optional<std::string>& s) { return s ? s->size() : 0; }
std::size_t text_bytes(const std::vector<std::string>& list) {
  std::size_t n = 0;
  for (const std::string& s : list) n += sizeof(std::string) + s.size();
  return n;
}

JsMessage to_js_message(FlattenedMessage flat) {
  JsMessage out;
  out.message_id = std::move(flat.message_id);
  out.message_type = std::move(flat.message_type);
  out.message_date = format_rfc3339(flat.message_date);
  out.sender_name = std::move(flat.sender.name);
  out.sender_id = std::move(flat.sender.id);
  out.recipient_name = std::move(flat.recipient.name);
  out.recipient_id = std::move(flat.recipient.id);
  out.version = std::move(flat.version);
  out.profile = std::move(flat.profile);
  out.release_count = cut32(flat.releases.size());
  out.track_count = cut32(flat.stats.track_count);
  out.deal_count = cut32(flat.deals.size());
  out.resource_count = cut32(flat.resources.size());
  out.total_duration_seconds = seconds_of(flat.stats.total_duration);
  out.releases.reserve(flat.releases.size());
  for (FlattenedRelease& release : flat.releases) {
    out.releases.push_back(to_js_release(std::move(release)));
  }
  out.resources = to_js_resources(std::move(flat.resources));
  out.deals.reserve(flat.deals.size());
  for (FlattenedDeal& deal : flat.deals) out.deals.push_back(to_js_deal(std::move(deal)));
  out.message_thread_id = std::move(flat.message_thread_id);
  out.message_control_type = std::move(flat.message_control_type);
  out.update_indicator = std::move(flat.update_indicator);
  return out;
}

}  // namespace

std::size_t text_bytes(const std::vector<JsPerson>& people) {
  std::size_t n = 0;
  for (const JsPerson& p : people) n += sizeof(JsPerson) + p.name.size() + text_bytes(p.roles);
  return n;
}
std::size_t text_bytes(const std::optional<JsRightsLine>& line) {
  return line ? sizeof(JsRightsLine) + text_bytes(line->year) + line->text.size() : 0;
}

std::size_t result_bytes(const JsMessage& m) {
  std::size_t n = sizeof(JsMessage) + text_bytes(m.message_id) + text_bytes(m.message_type) +
                  text_bytes(m.message_date) + text_bytes(m.sender_name) +
                  text_bytes(m.sender_id) + text_bytes(m.recipient_name) +
                  text_bytes(m.recipient_id) + text_bytes(m.version) + text_bytes(m.profile);
  for (const JsRelease& r : m.releases) {
    n += sizeof(JsRelease) + text_bytes(r.release_id) + text_bytes(r.title) +
         text_bytes(r.default_title) + text_bytes(r.subtitle) + text_bytes(r.display_artist) +
         text_bytes(r.release_type) + text_bytes(r.genre) + text_bytes(r.sub_genre) +
         text_bytes(r.release_date) + text_bytes(r.original_release_date) +
         text_bytes(r.label_name) + text_bytes(r.artists) + text_bytes(r.contributors) +
         text_bytes(r.p_line) + text_bytes(r.c_line) + text_bytes(r.parental_warning) +
         text_bytes(r.release_types);
    for (const JsIdentifier& id : r.identifiers) {
      n += sizeof(JsIdentifier) + id.type.size() + id.value.size() + text_bytes(id.id_namespace);
    }
    for (const JsTrack& t : r.tracks) {
      n += sizeof(JsTrack) + text_bytes(t.track_id) + text_bytes(t.title) + text_bytes(t.artist) +
           text_bytes(t.duration) + text_bytes(t.isrc) + text_bytes(t.resource_reference) +
           text_bytes(t.subtitle) + text_bytes(t.contributors);
    }
  }
  for (const auto& [reference, r] : m.resources) {
    n += sizeof(std::pair<std::string, JsResource>) + text_bytes(reference) +
         text_bytes(r.duration_string) + text_bytes(r.file_format) + text_bytes(r.file_size) +
         text_bytes(r.resource_id) + text_bytes(r.resource_type) + text_bytes(r.title) +
         text_bytes(r.type) + text_bytes(r.subtitle) + text_bytes(r.parental_warning) +
         text_bytes(r.p_line) + text_bytes(r.c_line);
    for (const JsFile& f : r.files) {
      n += sizeof(JsFile) + text_bytes(f.technical_reference) + text_bytes(f.type) +
           text_bytes(f.codec) + text_bytes(f.container_format) + text_bytes(f.uri) +
           text_bytes(f.hash_sum) + text_bytes(f.hash_algorithm) + text_bytes(f.file_size);
    }
  }
  for (const JsDeal& d : m.deals) {
    n += sizeof(JsDeal) + text_bytes(d.deal_id) + text_bytes(d.releases) +
         text_bytes(d.start_date) + text_bytes(d.end_date) + text_bytes(d.territories) +
         text_bytes(d.usage_rights) + text_bytes(d.restrictions) + text_bytes(d.commercial_model) +
         text_bytes(d.excluded_territories) + text_bytes(d.commercial_models) +
         text_bytes(d.use_types) + text_bytes(d.distribution_channels) +
         text_bytes(d.excluded_distribution_channels) +
         d.validity_periods.size() * sizeof(JsPeriod) + d.prices.size() * sizeof(JsPrice);
  }
  if (m.raw) n += m.raw->bytes();
  return n;
}

HostError parse_failure(ParseError error, std::string_view document) {
  HostError host = to_host_error(std::move(error));
  host.reason += " [Input context: " + std::to_string(document.size()) + " bytes, starts with: '" +
                 input_preview(document, kParsePreviewChars) + "']";
  return host;
}

Expected<JsMessage, HostError> parse_to_js(const SecurityLimits& limits, Utf8Text text,
                                           std::optional<ParseOptions> options,
                                           ErnMessage* keep_graph) {
  const std::string_view document = text.view();
  constexpr auto kInvalidArg = static_cast<std::int32_t>(HostStatus::InvalidArg);
  if (document.empty()) return HostError{kInvalidArg, kEmptyInputReason};
  if (document.size() > kMaxInputBytes) return HostError{kInvalidArg, kInputTooLargeReason};
  // A string's UTF-8 is valid by construction; bytes handed over as they are are checked.
  if (text.unchecked()) {
    if (std::optional<ParseError> fault = check_utf8(document)) {
      return parse_failure(std::move(*fault), document);
    }
  }

  // The text is already this call's own copy (taken from the JavaScript string), so the parser
  // reads it in place; it stays intact for the preview.
  const auto started = std::chrono::steady_clock::now();
  ParseConfig config;
  config.keep_graph = false;
  config.validation = validation_config(options, ValidationLevel::None);
  if (options && options->include_raw.value_or(false)) {
    config.tree.build = true;
    config.tree.comments = options->preserve_comments.value_or(false);
    config.tree.processing_instructions = options->preserve_processing_instructions.value_or(false);
  }
  Result<ParseResult> parsed = parse_document(document, config, limits);
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - started;
  if (!parsed) return parse_failure(std::move(parsed).error(), document);

  const std::size_t document_bytes = document.size();
  text = Utf8Text();  // the document is not needed past this point
  ParseResult result = std::move(parsed).value();
  const FlattenedMessage& flat = result.flattened;
  if (flat.releases.empty() && flat.resources.empty() && flat.deals.empty()) {
    return HostError{kInvalidArg, kNothingFoundReason};
  }
  // The graph is not needed past this point: destroyed here, it leaves its memory to the
  // reshaping.
  if (keep_graph != nullptr) {
    *keep_graph = std::move(result.message);
  } else {
    result.message = ErnMessage{};
  }
  const DocumentStats stats = result.stats;
  JsMessage message = to_js_message(std::move(result.flattened));

  if (options && options->collect_statistics.value_or(false)) {
    JsStatistics s;
    s.parse_time_ms = elapsed.count();
    s.memory_used_bytes = saturate32(document_bytes + result_bytes(message));
    s.element_count = cut32(stats.element_count);
    s.attribute_count = cut32(stats.attribute_count);
    s.comment_count = cut32(stats.comment_count);
    s.extension_count = cut32(stats.extension_count);
    s.namespace_count = cut32(stats.namespace_count);
    s.file_size_bytes = cut32(document_bytes);
    message.statistics = s;
  }
  if (options) message.fidelity_info = fidelity_info(*options);
  message.raw = std::move(result.tree);
  message.validation = std::move(result.validation);
  return message;
}

ValidationConfig validation_config(const std::optional<ParseOptions>& options,
                                   ValidationLevel fallback) {
  ValidationConfig config;
  config.level = fallback;
  if (!options) return config;
  if (options->validation_level) {
    const std::string& level = *options->validation_level;
    config.level = level == "schema"       ? ValidationLevel::Schema
                   : level == "references" ? ValidationLevel::References
                                           : ValidationLevel::None;
  }
  if (options->max_findings) config.max_findings = *options->max_findings;
  return config;
}

Expected<validate::Report, HostError> validate_to_report(const SecurityLimits& limits,
                                                         Utf8Text text,
                                                         std::optional<ParseOptions> options) {
  const std::string_view document = text.view();
  if (document.size() > kMaxInputBytes) {
    return HostError{static_cast<std::int32_t>(HostStatus::InvalidArg), kInputTooLargeReason};
  }
  const ValidationConfig config = validation_config(options, ValidationLevel::References);
  auto refused = [&](std::size_t offset, std::string message) {
    validate::FindingList findings(config.max_findings);
    validate::Finding finding;
    finding.offset = offset;
    finding.rule = "xml.not-well-formed";
    finding.message = std::move(message);
    findings.add(std::move(finding));
    return std::move(findings).report(validate::text_after_bom(document));
  };
  if (document.empty()) return refused(0, "the document is empty");
  if (text.unchecked()) {
    if (std::optional<ParseError> fault = check_utf8(document)) {
      return refused(validate::fault_position(*fault).value_or(0),
                     "the document cannot be read as XML: " + plain_message(*fault));
    }
  }
  return validate::validate_document(document, config, limits);
}

}  // namespace cadenza::node
