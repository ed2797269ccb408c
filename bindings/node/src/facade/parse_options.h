#pragma once
// The option records of parse, parseSync and stream, as read from JavaScript. Plain C++: the
// parse facade reads them on worker threads.

#include <cstdint>
#include <optional>
#include <string>

namespace cadenza::node {

// Every key is optional. The fidelity keys, collectStatistics, includeRaw, validationLevel and
// maxFindings shape the result; the others are checked for their type and then ignored.
struct ParseOptions {
  std::optional<std::string> mode;
  std::optional<std::uint32_t> auto_threshold;
  std::optional<bool> resolve_references;
  std::optional<bool> include_raw;
  std::optional<std::uint32_t> max_memory;
  std::optional<std::uint32_t> timeout_ms;
  std::optional<bool> allow_blocking;
  std::optional<std::uint32_t> chunk_size;
  std::optional<std::string> fidelity_level;
  std::optional<bool> preserve_comments;
  std::optional<bool> preserve_processing_instructions;
  std::optional<bool> preserve_extensions;
  std::optional<bool> preserve_attribute_order;
  std::optional<bool> preserve_namespace_prefixes;
  std::optional<std::string> canonicalization;
  std::optional<bool> collect_statistics;
  std::optional<bool> enable_streaming;
  std::optional<std::uint32_t> streaming_threshold;
  std::optional<std::string> validation_level;
  std::optional<bool> extension_validation;
  std::optional<bool> enable_checksums;
  std::optional<std::uint32_t> memory_limit;
  std::optional<bool> enable_detailed_errors;
  // Read after the others: the most findings a validation report lists.
  std::optional<std::uint32_t> max_findings;
};

// The texts validationLevel takes, in the order the error for another one names them.
inline constexpr const char* kValidationLevels[] = {"none", "schema", "references"};

// Both keys are checked for their type and then ignored.
struct StreamOptions {
  std::optional<std::uint32_t> chunk_size;
  std::optional<std::uint32_t> max_memory;
};

}  // namespace cadenza::node
