#pragma once
// parse_document: the one entry of the core parser.

#include <cstddef>
#include <optional>
#include <string_view>

#include "model/config.h"
#include "model/error.h"
#include "model/flattened.h"
#include "model/graph.h"
#include "tree/tree.h"
#include "validate/finding.h"

namespace cadenza {

// Counts taken while reading, for the statistics of the JS result.
struct DocumentStats {
  std::size_t element_count = 0;    // start and empty-element tags
  std::size_t attribute_count = 0;  // namespace declarations included
  std::size_t comment_count = 0;
  std::size_t namespace_count = 0;  // xmlns and xmlns:* attributes
  // Elements whose name has a namespace prefix other than the root element's (ERN prefixes
  // only the root, so these are elements of other namespaces: extensions).
  std::size_t extension_count = 0;
  bool operator==(const DocumentStats&) const = default;
};

struct ParseResult {
  ErnMessage message;
  FlattenedMessage flattened;
  DocumentStats stats;
  std::optional<tree::Tree> tree;  // when config.tree.build asked for it
  std::optional<validate::Report> validation;  // when config.validation asked for it
};

// Detects the version, then reads the document with the graph builder or the stream path
// (by config.mode and size); both give the same result and the same errors.
Result<ParseResult> parse_document(std::string_view document, const ParseConfig& config,
                                   const SecurityLimits& limits);

}  // namespace cadenza
