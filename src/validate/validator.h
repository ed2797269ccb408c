#pragma once
// DocumentValidator: findings from the reader's events of one document, fed by the graph
// engine in the same pass as the parse; validate_document: a validation without the summary.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/config.h"
#include "model/error.h"
#include "model/version.h"
#include "validate/finding.h"
#include "validate/references.h"
#include "validate/schema_checker.h"
#include "xml/reader.h"

namespace cadenza::validate {

using Options = ValidationConfig;

class DocumentValidator {
 public:
  // document: the text the reader reads (after a byte-order mark); it outlives the validator.
  DocumentValidator(ErnVersion version, const Options& options, std::string_view document);

  // A start or empty-element tag that passed the well-formedness checks.
  void on_start(const xml::Event& tag);
  void on_end(const xml::Event& end_tag);
  // Text with its references expanded (a view into the document or into a scratch buffer).
  void on_text(std::string_view text);
  // A CDATA section begins (its content follows as text, if any).
  void on_cdata();

  // The report after the end of the input.
  Report finish() &&;
  // The report of a document that is not well-formed (or breaks a limit of the parser):
  // the findings so far and the fault, at position when it names one.
  Report fail(const ParseError& fault, std::size_t position) &&;

 private:
  void on_end_tag(std::size_t end_offset);

  std::string_view document_;
  Level level_;
  FindingList findings_;
  SchemaChecker schema_;
  ReferenceChecker references_;
};

// The document as the reader sees it: without a leading byte-order mark.
std::string_view text_after_bom(std::string_view document);

// The byte position a fault names, if any.
std::optional<std::size_t> fault_position(const ParseError& fault);

// Reads document (the whole text, a byte-order mark included) for its findings alone.
// Never fails: a document that is not well-formed or not an ERN message of a known version
// gives a report with that finding.
Report validate_document(std::string_view document, const Options& options,
                         const SecurityLimits& limits = {});

}  // namespace cadenza::validate
