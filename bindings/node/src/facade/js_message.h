#pragma once
// JsMessage: the parse result on its way to JavaScript, the core's summary and what the options
// add to it. The tape's writer (results/result_tape.cpp) sets the result's keys and their order;
// an absent optional gives no key at all.

#include <cstdint>
#include <optional>
#include <string>

#include "model/flattened.h"
#include "tree/tree.h"
#include "validate/finding.h"

namespace cadenza::node {

struct JsStatistics {
  double parse_time_ms = 0;
  std::uint32_t memory_used_bytes = 0;
  std::uint32_t element_count = 0;
  std::uint32_t attribute_count = 0;
  std::uint32_t comment_count = 0;
  std::uint32_t extension_count = 0;
  std::uint32_t namespace_count = 0;
  std::uint32_t file_size_bytes = 0;
};

struct JsFidelityInfo {
  std::string fidelity_level;
  std::string canonicalization_algorithm;
  bool comments_preserved = false;
  bool extensions_preserved = true;
  bool processing_instructions_preserved = false;
  bool attribute_order_preserved = true;
  bool namespace_prefixes_preserved = true;
};

struct JsMessage {
  // The summary as the core flattened it: the tape's writer reshapes it as it writes, so that
  // its records are not copied into records of their own first.
  FlattenedMessage summary;
  // Between deals and messageThreadId in the result's key order.
  std::optional<JsStatistics> statistics;
  std::optional<JsFidelityInfo> fidelity_info;
  // The findings of the validation validationLevel asked for.
  std::optional<validate::Report> validation;
  // The whole message as a schema-shaped tree, when includeRaw asked for it.
  std::optional<tree::Tree> raw;
};

}  // namespace cadenza::node
