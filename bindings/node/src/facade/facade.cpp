/*
 * Runs one document through the parser or the validator and shapes the outcome for JavaScript.
 * parse_to_js checks the text, reads the summary and, when asked, the raw tree, which for a large
 * document is read at the same time by a side task; it then frees the text and moves the parts
 * into a JsMessage. validate_to_report instead turns unreadable input into a report with a
 * finding. Both take their validation settings from validation_config, each with its own fallback
 * level, and both work on views into the text they own, so errors that quote the document must be
 * built before the text is released.
 */
#include "facade/facade.h"

#include <chrono>
#include <cstdint>
#include <limits>
#include <utility>

#include "facade/input_context.h"
#include "parser/detector.h"
#include "parser/stream.h"
#include "pool/side_task.h"
#include "transform/tree_pass.h"
#include "validate/validator.h"

namespace cadenza::node {

namespace {

// Keeps the low 32 bits: 4294967301 becomes 5, where saturate32 gives 4294967295.
std::uint32_t cut32(std::uint64_t n) { return static_cast<std::uint32_t>(n); }

std::uint32_t saturate32(std::uint64_t n) {
  return n > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                       : static_cast<std::uint32_t>(n);
}

// Moves the strings out of options, so it must be the last reader of them. The values come from
// options alone, with a default for each one left unset.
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

// These overloads count what a field holds beyond its own object, since the sizeof of the
// enclosing struct already covers that. List elements live elsewhere, so their objects are added
// too: a list of "US" and "GB" counts two std::string objects and 4 bytes. The sum is an estimate:
// it uses size(), not capacity, and counts short text kept inside the string object a second time.
std::size_t text_bytes(const std::string& s) { return s.size(); }
std::size_t text_bytes(const std::optional<std::string>& s) { return s ? s->size() : 0; }
template <class List>
std::size_t text_bytes(const List& list) {
  std::size_t n = 0;
  for (const std::string& s : list) n += sizeof(std::string) + s.size();
  return n;
}
// Preferred over the template for this type, whose loop takes strings only.
std::size_t text_bytes(const std::vector<FlattenedArtist>& people) {
  std::size_t n = 0;
  for (const FlattenedArtist& p : people) {
    n += sizeof(FlattenedArtist) + p.name.size() + p.role.size() + text_bytes(p.roles);
  }
  return n;
}
std::size_t text_bytes(const std::optional<RightsLine>& line) {
  return line ? text_bytes(line->year) + line->text.size() : 0;
}

}  // namespace

// Adds the sizeof of each struct once, where its container is walked, and then the text its fields
// hold. A text or list field added to one of these structs needs its own term here, or the
// estimate leaves its contents out.
std::size_t result_bytes(const JsMessage& m) {
  const FlattenedMessage& s = m.summary;
  std::size_t n = sizeof(JsMessage) + text_bytes(s.message_id) + text_bytes(s.message_type) +
                  text_bytes(s.sender.name) + text_bytes(s.sender.id) +
                  text_bytes(s.recipient.name) + text_bytes(s.recipient.id) +
                  text_bytes(s.version) + text_bytes(s.profile);
  for (const FlattenedRelease& r : s.releases) {
    n += sizeof(FlattenedRelease) + text_bytes(r.release_id) + text_bytes(r.default_title) +
         text_bytes(r.subtitle) + text_bytes(r.display_artist) + text_bytes(r.release_type) +
         text_bytes(r.genre) + text_bytes(r.sub_genre) + text_bytes(r.label_name) +
         text_bytes(r.artists) + text_bytes(r.contributors) + text_bytes(r.p_line) +
         text_bytes(r.c_line) + text_bytes(r.parental_warning) + text_bytes(r.release_types);
    for (const LocalizedText& title : r.titles) n += sizeof(LocalizedText) + title.text.size();
    for (const Identifier& id : r.identifiers) {
      n += sizeof(Identifier) + id.value.size() + id.id_namespace.size();
    }
    for (const FlattenedTrack& t : r.tracks) {
      n += sizeof(FlattenedTrack) + text_bytes(t.track_id) + text_bytes(t.title) +
           text_bytes(t.display_artist) + text_bytes(t.duration_text) + text_bytes(t.isrc) +
           text_bytes(t.resource_reference) + text_bytes(t.subtitle) +
           text_bytes(t.contributors);
    }
  }
  // The entry's size covers both the key and the resource, so only their texts are added to it.
  for (const auto& [reference, r] : s.resources) {
    n += sizeof(InsertionOrderedMap<FlattenedResource>::Entry) + text_bytes(reference) +
         text_bytes(r.file_format) + text_bytes(r.resource_id) + text_bytes(r.resource_type) +
         text_bytes(r.title) + text_bytes(r.type_as_written) + text_bytes(r.subtitle) +
         text_bytes(r.parental_warning) + text_bytes(r.p_line) + text_bytes(r.c_line);
    for (const TechnicalFile& f : r.files) {
      n += sizeof(TechnicalFile) + text_bytes(f.technical_reference) +
           text_bytes(f.delivery_type) + text_bytes(f.codec) + text_bytes(f.container_format) +
           text_bytes(f.uri) + text_bytes(f.hash_sum) + text_bytes(f.hash_algorithm);
    }
  }
  for (const FlattenedDeal& d : s.deals) {
    n += sizeof(FlattenedDeal) + text_bytes(d.deal_id) + text_bytes(d.release_references) +
         text_bytes(d.territories) + text_bytes(d.usage_rights) +
         text_bytes(d.commercial_model_types) + text_bytes(d.restrictions) +
         text_bytes(d.excluded_territories) + text_bytes(d.commercial_models) +
         text_bytes(d.use_types) + text_bytes(d.distribution_channels) +
         text_bytes(d.excluded_distribution_channels) +
         d.validity_periods.size() * sizeof(ValidityPeriod) + d.prices.size() * sizeof(Price);
    // The Price objects were counted with the deal above; this loop adds just their texts.
    for (const Price& p : d.prices) {
      n += text_bytes(p.price_type) + text_bytes(p.price_code) + text_bytes(p.wholesale_price) +
           text_bytes(p.wholesale_currency) + text_bytes(p.suggested_retail_price) +
           text_bytes(p.suggested_retail_currency);
    }
  }
  if (m.raw) n += m.raw->bytes();
  return n;
}

// Reads the document for the preview, so it must be called while the text still exists. The size
// and the opening characters are appended to the reason, after the parser's own message.
HostError parse_failure(ParseError error, std::string_view document) {
  HostError host = to_host_error(std::move(error));
  host.reason += " [Input context: " + std::to_string(document.size()) + " bytes, starts with: '" +
                 input_preview(document, kParsePreviewChars) + "']";
  return host;
}

// Refuses in order of cost: empty, too large, not UTF-8, then whatever the parser finds. The text
// is taken by value so that it can be given up halfway, before the result is reshaped.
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
  // A parse without a validation level validates nothing, whereas validate_to_report falls back to
  // References.
  config.validation = validation_config(options, ValidationLevel::None);
  if (options && options->include_raw.value_or(false)) {
    config.tree.build = true;
    config.tree.comments = options->preserve_comments.value_or(false);
    config.tree.processing_instructions = options->preserve_processing_instructions.value_or(false);
  }
  // A large document's tree is read by a reading of its own on a worker while this thread reads
  // the summary; the summary's reading decides whether the document is accepted.
  std::optional<Result<std::optional<tree::Tree>>> tree_read;
  // Declared after tree_read, which its task fills, and therefore destroyed before it.
  std::optional<SideTask> tree_pass;
  if (config.tree.build && document.size() >= kTreeApartBytes) {
    // When no version is detected, no task is started: the tree stays with the main reading below,
    // and so does the verdict on the document.
    if (Result<ErnVersion> version = VersionDetector::detect(document)) {
      // version and tree are copies on purpose: config.tree.build is cleared just below, possibly
      // while the task runs, and the task must still see it set. document, limits and tree_read
      // are used by reference, so they have to outlive the task.
      tree_pass.emplace([&, version = version.value(), tree = config.tree] {
        tree_read.emplace(read_tree(document, version, limits, tree));
      });
      config.tree.build = false;
    }
  }
  Result<ParseResult> parsed = parse_document(document, config, limits);
  // Must come before the first return below and before tree_read is looked at, as the task writes
  // to it and reads the document. The elapsed time therefore includes waiting for the tree.
  if (tree_pass) tree_pass->join();
  const std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - started;
  // Looked at before the tree, so when both readings fail the caller gets the summary's error.
  if (!parsed) return parse_failure(std::move(parsed).error(), document);
  if (tree_read) {
    // A failed tree reading fails the whole call, even with a good summary.
    if (!*tree_read) return parse_failure(std::move(*tree_read).error(), document);
    // Put where the main reading would have left it, so the code below need not know which of the
    // two built the tree.
    parsed.value().tree = std::move(tree_read->value());
  }

  // Kept because document points into the text and dangles once that is replaced; from here on
  // neither the view nor parse_failure may be used.
  const std::size_t document_bytes = document.size();
  text = Utf8Text();  // the document is not needed past this point
  ParseResult result = std::move(parsed).value();
  // A reference into result: it must not be read after the summary is moved into the message
  // below.
  const FlattenedMessage& flat = result.flattened;
  // Well-formed input can still end here: with no release, resource or deal it is refused as an
  // invalid argument rather than returned as an empty message.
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
  JsMessage message;
  message.summary = std::move(result.flattened);

  if (options && options->collect_statistics.value_or(false)) {
    JsStatistics s;
    s.parse_time_ms = elapsed.count();
    // Counted after the summary has moved into message, since result_bytes walks the texts it
    // finds there.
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

// A level that is given replaces the fallback, and any text other than "schema" or "references"
// means None. So with a fallback of References, an unset level gives References but "none" gives
// None. An unset max_findings leaves the config's default in place.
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

// Only an oversized document is a HostError here. Empty input, or bytes that are not UTF-8, give a
// report, so the caller can treat them like other findings.
Expected<validate::Report, HostError> validate_to_report(const SecurityLimits& limits,
                                                         Utf8Text text,
                                                         std::optional<ParseOptions> options) {
  const std::string_view document = text.view();
  if (document.size() > kMaxInputBytes) {
    return HostError{static_cast<std::int32_t>(HostStatus::InvalidArg), kInputTooLargeReason};
  }
  const ValidationConfig config = validation_config(options, ValidationLevel::References);
  // Builds a report of a single finding, under the caller's limit on findings, for a document that
  // never reaches the validator.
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
      // A fault that carries no position is reported at the start of the document.
      return refused(validate::fault_position(*fault).value_or(0),
                     "the document cannot be read as XML: " + plain_message(*fault));
    }
  }
  return validate::validate_document(document, config, limits);
}

}  // namespace cadenza::node
