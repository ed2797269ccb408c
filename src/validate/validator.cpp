/*
 * Checks a message against its schema and, at the highest level used here, its references, and
 * turns what is wrong into a report. validate_document detects the version, then drives a
 * GraphEngine that has been given the validator, until the engine reaches its end or a fault. Each
 * tag or text goes to the schema checker first and then to the reference checker, which is told
 * whether the schema checker found the values sound. Both add to one shared finding list. Offsets
 * come from subtracting pointers, so events must view the same buffer as the validator's document.
 */
#include "validate/validator.h"

#include <utility>
#include <variant>

#include "parser/detector.h"
#include "transform/engine.h"
#include "xml/scan.h"

namespace cadenza::validate {

namespace {

// Cuts at the first colon, so "ern:Deal" gives "Deal"; a name without one comes back whole. The
// result is a view into the argument.
std::string_view local_name(std::string_view name) {
  const auto colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The offset of the root element's '<', or 0 when the text has none before a fault.
std::size_t root_offset(std::string_view text) {
  xml::Reader reader(text);
  for (;;) {
    const xml::Event e = reader.next();
    if (e.kind == xml::EventKind::StartTag || e.kind == xml::EventKind::EmptyTag) {
      // The event's content starts just after the '<', hence the step back by one.
      return static_cast<std::size_t>(e.content.data() - text.data()) - 1;
    }
    if (e.kind == xml::EventKind::EndOfInput || e.kind == xml::EventKind::Error) return 0;
  }
}

}  // namespace

DocumentValidator::DocumentValidator(ErnVersion version, const Options& options,
                                     std::string_view document)
    : document_(document),
      level_(options.level),
      findings_(options.max_findings),
      schema_(version, document),
      references_(version, document) {}

void DocumentValidator::on_start(const xml::Event& tag) {
  if (level_ == Level::None) return;
  const std::size_t offset = static_cast<std::size_t>(tag.content.data() - document_.data()) - 1;
  // For "<a>" at offset 10 the content begins at 10 + 1 + 1 + 1 = 13; for "<a/>" it begins at 14.
  const bool empty = tag.kind == xml::EventKind::EmptyTag;
  // After the '>' (an empty-element tag's content stops before its "/>").
  const std::size_t content_begin = offset + 1 + tag.content.size() + (empty ? 2 : 1);
  const bool references = level_ == Level::References;
  // Taken before the schema check so that a rise in the count shows a wrong value in this tag. One
  // wrong value marks all the tag's attributes as unsound.
  const std::size_t failures = schema_.value_failures();
  schema_.on_start(tag, offset, content_begin, references, findings_);
  if (references) {
    references_.on_start(local_name(tag.name()), offset);
    const bool attributes_sound = schema_.value_failures() == failures;
    for (const TagAttribute& a : schema_.attributes()) {
      references_.on_attribute(a.name, a.value, offset, attributes_sound, findings_);
    }
  }
  // No separate end event is awaited for an empty-element tag, so it is closed here, with its end
  // where its content begins.
  if (empty) on_end_tag(content_begin);
}

void DocumentValidator::on_end(const xml::Event& end_tag) {
  if (level_ == Level::None) return;
  // An end tag's content starts after "</", two bytes past the '<'.
  on_end_tag(static_cast<std::size_t>(end_tag.content.data() - document_.data()) - 2);
}

void DocumentValidator::on_end_tag(std::size_t end_offset) {
  // Only failures added by the on_end call below count against the closing element's text.
  const std::size_t failures = schema_.value_failures();
  schema_.on_end(end_offset, findings_);
  if (level_ == Level::References) {
    references_.on_end(schema_.value_failures() == failures, findings_);
  }
}

void DocumentValidator::on_cdata() {
  if (level_ != Level::None) schema_.on_cdata(findings_);
}

void DocumentValidator::on_text(std::string_view text) {
  if (level_ == Level::None) return;
  schema_.on_text(text, findings_);
  if (level_ == Level::References) references_.on_text(text);
}

Report DocumentValidator::finish() && {
  // Must run before the report is made, since it can still add findings.
  if (level_ == Level::References) references_.finish(document_, findings_);
  return std::move(findings_).report(document_);
}

std::optional<std::size_t> fault_position(const ParseError& fault) {
  return std::visit(
      [](const auto& e) -> std::optional<std::size_t> {
        // Chosen at compile time for each error type: one with a position member gives it, any
        // other gives nullopt.
        if constexpr (requires { e.position; }) {
          return e.position;
        } else {
          return std::nullopt;
        }
      },
      fault.value);
}

// Findings made before the fault stay in the report, but references_.finish is not run. The fault
// is added even at Level::None.
Report DocumentValidator::fail(const ParseError& fault, std::size_t position) && {
  Finding finding;
  finding.offset = position;
  finding.rule = "xml.not-well-formed";
  finding.message = "the document cannot be read as XML: " + plain_message(fault);
  findings_.add(std::move(finding));
  return std::move(findings_).report(document_);
}

std::string_view text_after_bom(std::string_view document) {
  return document.starts_with(kBom) ? document.substr(kBom.size()) : document;
}

Report validate_document(std::string_view document, const Options& options,
                         const SecurityLimits& limits) {
  const std::string_view text = text_after_bom(document);
  const std::size_t bom = document.size() - text.size();
  auto version = VersionDetector::detect(document);
  if (!version) {
    FindingList findings(options.max_findings);
    Finding finding;
    finding.offset = root_offset(text);
    finding.rule = "message.version";
    finding.message = "not an ERN 3.8.2, 4.2 or 4.3 message: " + plain_message(version.error());
    findings.add(std::move(finding));
    return std::move(findings).report(text);
  }
  DocumentValidator validator(version.value(), options, text);
  // The engine reads the document with its byte order mark, while the validator counts from after
  // it; both view one buffer, so pointer differences still hold.
  GraphEngine engine(document, version.value(), limits);
  engine.validate_with(&validator);
  for (;;) {
    switch (engine.advance()) {
      // The records are not kept: each is freed as it comes.
      case GraphEngine::Step::Release: Release(engine.take_release()); break;
      case GraphEngine::Step::Resource: Resource(engine.take_resource()); break;
      case GraphEngine::Step::Deal: std::vector<Deal>(engine.take_deals()); break;
      case GraphEngine::Step::End: return std::move(validator).finish();
      case GraphEngine::Step::Fault: {
        const ParseError& fault = engine.fault();
        const bool reader_error = std::holds_alternative<errors::XmlError>(fault.value);
        // The fault's own position comes first. Otherwise engine.position() is reduced by the
        // mark's length: 103 becomes 100 when there is one.
        const std::size_t at = fault_position(fault).value_or(
            reader_error ? engine.reader_error_position() : engine.position() - bom);
        return std::move(validator).fail(fault, at);
      }
    }
  }
}

}  // namespace cadenza::validate
