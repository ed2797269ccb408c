#include "parser/stream.h"

#include <string>
#include <thread>
#include <utility>

#include "parser/detector.h"
#include "transform/graph.h"

namespace cadenza {

namespace {

// The stream path: the graph builder's one reading pass, with the memory estimate checked at
// every completed release and the thread yielded after every chunk_size releases. Results and
// errors are the graph builder's; there is no time budget.
Result<ParseResult> stream_document(std::string_view document, ErnVersion version,
                                    const ParseConfig& config, const SecurityLimits& limits) {
  auto check = [&config](std::uint64_t releases_parsed) -> Status {
    // A count, not a measurement; the release that crosses the budget ends the parse.
    const std::uint64_t estimate = releases_parsed * kStreamBytesPerRelease;
    if (estimate > config.max_memory) {
      return ParseError(
          errors::SecurityViolation{"Memory limit exceeded: " + std::to_string(estimate) + " > " +
                                    std::to_string(config.max_memory)});
    }
    if (config.chunk_size != 0 && releases_parsed % config.chunk_size == 0) {
      std::this_thread::yield();  // chunk_size 0 never yields
    }
    return Ok{};
  };
  auto read = read_message(document, version, limits, check, config.tree, config.validation);
  if (!read) return std::move(read).error();
  return finish_parse(std::move(read).value(), config.keep_graph);
}

}  // namespace

Result<ParseResult> parse_document(std::string_view document, const ParseConfig& config,
                                   const SecurityLimits& limits) {
  auto version = VersionDetector::detect(document);
  if (!version) return std::move(version).error();

  bool stream = false;
  switch (config.mode) {
    case ParseMode::Dom: stream = false; break;
    case ParseMode::Stream: stream = true; break;
    case ParseMode::Auto: stream = document.size() > config.auto_threshold; break;
  }
  if (stream) return stream_document(document, version.value(), config, limits);
  return build_graph(document, version.value(), config.timeout_ms, limits, config.tree,
                     config.validation, config.keep_graph);
}

}  // namespace cadenza
