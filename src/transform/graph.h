#pragma once
// The graph builder: a whole document -> ErnMessage and its flattened form.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "model/config.h"
#include "model/error.h"
#include "model/graph.h"
#include "model/version.h"
#include "parser/stream.h"

namespace cadenza {

struct MessageRead {
  ErnMessage message;
  DocumentStats stats;
  std::optional<tree::Tree> tree;
  std::optional<validate::Report> validation;
};

// Called after each completed release with the number completed so far; an error ends the read.
using ReleaseCheck = std::function<Status(std::uint64_t releases_parsed)>;

// The security, header and element logic over the whole document (see engine.h), collected
// into one message. No flattening, no time budget.
// With tree.build, the read also builds the message's tree; with a validation level, it
// validates the message in the same pass.
Result<MessageRead> read_message(std::string_view document, ErnVersion version,
                                 const SecurityLimits& limits, const ReleaseCheck& on_release = {},
                                 const TreeConfig& tree = {},
                                 const ValidationConfig& validation = {});

// read_message, then flattened (the message kept intact unless keep_graph is false); the elapsed time is tested once, at
// the end, against timeout_ms (a timeout wins over a flattening error).
Result<ParseResult> build_graph(std::string_view document, ErnVersion version,
                                std::uint64_t timeout_ms, const SecurityLimits& limits,
                                const TreeConfig& tree = {},
                                const ValidationConfig& validation = {},
                                bool keep_graph = true);

// The last step shared by both paths: flatten the message, keeping it (or, without keep_graph,
// moving what the flattened message keeps out of it).
Result<ParseResult> finish_parse(MessageRead read, bool keep_graph = true);

}  // namespace cadenza
