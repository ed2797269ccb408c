// Validation of any input: never a crash, a report whose findings are in document order and
// inside it, valid exactly without errors; and for a document that parses, the parse's own
// report (the same pass) is validate_document's, on both paths.

#include "fuzz_check.h"
#include "parser/stream.h"
#include "validate/validator.h"

using namespace cadenza;

namespace {

// Compares the reports field by field, findings pairwise in list order, so the same findings in a
// different order count as a difference.
bool same(const validate::Report& a, const validate::Report& b) {
  auto findings_equal = [](const std::vector<validate::Finding>& x,
                           const std::vector<validate::Finding>& y) {
    // Keeps y[i] in range below.
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (x[i].offset != y[i].offset || x[i].rule != y[i].rule || x[i].message != y[i].message ||
          x[i].path != y[i].path || x[i].line != y[i].line || x[i].column != y[i].column) {
        return false;
      }
    }
    return true;
  };
  return a.valid == b.valid && a.omitted == b.omitted && findings_equal(a.errors, b.errors) &&
         findings_equal(a.warnings, b.warnings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view doc = fuzz::as_text(data, size);
  validate::Options options;
  options.level = validate::Level::References;
  options.max_findings = 50;
  const validate::Report report = validate::validate_document(doc, options);
  // Listed errors require valid to be false. The second half admits an invalid report that lists
  // no error because the cap cut it off: with valid false, no errors listed and omitted at 3, the
  // equality fails but this half holds.
  FUZZ_CHECK(report.valid == report.errors.empty() || (report.errors.empty() && report.omitted > 0));
  for (const auto* list : {&report.errors, &report.warnings}) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const validate::Finding& f = (*list)[i];
      // An offset equal to size is allowed: a finding may sit at the very end of the input.
      FUZZ_CHECK(f.offset <= size && f.line >= 1 && f.column >= 1 && !f.path.empty());
      FUZZ_CHECK(!f.rule.empty() && !f.message.empty());
      // Equal offsets pass, and each list is ordered on its own, not against the other.
      if (i > 0) FUZZ_CHECK((*list)[i - 1].offset <= f.offset);
    }
  }
  // Both lists share one cap: 30 errors and 20 warnings already fill the 50.
  FUZZ_CHECK(report.errors.size() + report.warnings.size() <= options.max_findings);

  for (ParseMode mode : {ParseMode::Dom, ParseMode::Stream}) {
    ParseConfig config;
    config.mode = mode;
    // The same level and cap as above, otherwise the lists and omitted counts could not be
    // compared.
    config.validation = options;
    auto parsed = parse_document(doc, config, SecurityLimits{});
    // A document the parse refuses has no report to compare.
    if (!parsed) continue;
    FUZZ_CHECK(parsed.value().validation.has_value());
    FUZZ_CHECK(same(*parsed.value().validation, report));
  }
  return 0;
}
