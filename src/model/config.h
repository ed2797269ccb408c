#pragma once
// How one parse runs (ParseConfig) and what a document may contain (SecurityLimits).

#include <cstddef>
#include <cstdint>

namespace cadenza {

enum class ParseMode : std::uint8_t {
  Dom = 0,     // always the graph builder
  Stream = 1,  // always the stream path
  Auto = 2,    // the stream path for documents longer than auto_threshold
};

// Documents up to this many bytes take the graph builder under Auto (10 MiB).
inline constexpr std::uint64_t kDefaultAutoThreshold = 10'485'760;
// Budget of the stream path's memory estimate, in bytes (100 MiB).
inline constexpr std::uint64_t kDefaultMaxMemory = 104'857'600;
// Time budget of the graph builder, tested once after the build, in milliseconds.
inline constexpr std::uint64_t kDefaultTimeoutMs = 30'000;
// The stream path yields the thread after this many completed releases.
inline constexpr std::uint64_t kDefaultChunkSize = 100;
// Estimated bytes per completed release on the stream path.
inline constexpr std::uint64_t kStreamBytesPerRelease = 624;

// Whether the parse also builds the whole message as a schema-shaped tree, and what it keeps.
struct TreeConfig {
  bool build = false;
  bool comments = false;
  bool processing_instructions = false;
};

// How much a parse also validates: nothing, the schema of the message's version, or the schema
// and the message's own references (validate/validator.h).
enum class ValidationLevel : std::uint8_t { None, Schema, References };
// Findings a validation report lists; the rest are counted.
inline constexpr std::size_t kDefaultMaxFindings = 1000;

struct ValidationConfig {
  ValidationLevel level = ValidationLevel::None;
  std::size_t max_findings = kDefaultMaxFindings;
};

struct ParseConfig {
  ParseMode mode = ParseMode::Auto;
  std::uint64_t auto_threshold = kDefaultAutoThreshold;
  std::uint64_t max_memory = kDefaultMaxMemory;
  std::uint64_t timeout_ms = kDefaultTimeoutMs;
  std::uint64_t chunk_size = kDefaultChunkSize;
  TreeConfig tree;
  ValidationConfig validation;
  // Without it, flattening moves the texts it keeps out of the graph: ParseResult::message is
  // then what is left of the graph, only to be destroyed.
  bool keep_graph = true;
};

// Most "&" allowed in one text event (one run of character data between two pieces of markup).
inline constexpr std::uint64_t kDefaultMaxEntityExpansions = 100;
// Deepest element nesting allowed by the security pass and the stream path.
inline constexpr std::uint64_t kDefaultMaxElementDepth = 100;
// Deepest nesting the structure check accepts; fixed, independent of the limits.
inline constexpr std::size_t kValidatorMaxDepth = 100;

struct SecurityLimits {
  std::uint64_t max_entity_expansions = kDefaultMaxEntityExpansions;
  std::uint64_t max_element_depth = kDefaultMaxElementDepth;
  bool disable_dtd = true;  // a document type declaration is refused
};

// Largest document the JavaScript surface accepts, in bytes (decimal 100 MB).
inline constexpr std::uint64_t kMaxInputBytes = 100'000'000;

}  // namespace cadenza
