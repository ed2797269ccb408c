/*
 * Drives one pass over a document, collects its records into one message, then flattens that
 * message and tests the time budget. read_message hands the engine its optional validator and tree
 * builder before the first step, then finishes a record each time advance() stops at one. Party
 * names are filled in at each stop if the party is already known; a single flag sends the whole
 * message through resolution again at the end when some were not. build_graph puts read_message
 * and finish_parse between two clock readings.
 */
#include "transform/graph.h"

#include <chrono>
#include <string>
#include <utility>

#include "transform/engine.h"
#include "transform/flatten.h"
#include "transform/parties.h"
#include "tree/builder.h"
#include "tree/schema_shapes.h"
#include "validate/validator.h"

namespace cadenza {

namespace {

// A document of 1 MiB gives 1048576 / 2048 = 512 records of room in each list; one under 2 KB
// gives 0 and reserves nothing.
constexpr std::size_t kBytesPerRecordGuess = 2048;

}  // namespace

Result<MessageRead> read_message(std::string_view document, ErnVersion version,
                                 const SecurityLimits& limits, const ReleaseCheck& on_release,
                                 const TreeConfig& tree, const ValidationConfig& validation) {
  GraphEngine engine(document, version, limits);
  std::optional<validate::DocumentValidator> validator;
  if (validation.level != ValidationLevel::None) {
    validator.emplace(version, validation, validate::text_after_bom(document));
    // The engine gets a pointer into the optional, so the validator has to stay in place until the
    // last advance().
    engine.validate_with(&*validator);
  }
  std::optional<tree::TreeBuilder> builder;
  if (tree.build) {
    builder.emplace(tree::shape_table(version),
                    tree::TreeOptions{tree.comments, tree.processing_instructions},
                    document.size());
    engine.build_tree(&*builder);
  }
  MessageRead read;
  // Room for as many records as a document of this size usually holds (a record takes 2 KB and
  // more of real messages), so that the records are seldom moved as the lists grow. Capacity
  // that stays unused is never touched.
  const std::size_t expected_records = document.size() / kBytesPerRecordGuess;
  read.message.releases.reserve(expected_records);
  read.message.resources.reserve(expected_records);
  // The engine is given the addresses of the message's own lists, so read must not be moved while
  // the engine still advances.
  engine.build_into({&read.message.releases, &read.message.resources, &read.message.deals});
  // Records are resolved while at hand; one whose reference names no party read so far
  // (a PartyList after the ReleaseList, an unknown party) leaves it to the end.
  PartyResolver parties;
  bool open_references = false;
  for (;;) {
    switch (engine.advance()) {
      case GraphEngine::Step::Release:
        // With |= the call runs for each release even when the flag is already set; a
        // short-circuiting || would leave later records unresolved until the end.
        open_references |= !parties.resolve_known(engine.finish_release(), engine.parties());
        if (on_release) {
          // The callback runs after the party names are in; its error ends the read at once and
          // drops what was collected.
          if (auto s = on_release(read.message.releases.size()); !s) return std::move(s).error();
        }
        break;
      case GraphEngine::Step::Resource:
        open_references |= !parties.resolve_known(engine.finish_resource(), engine.parties());
        break;
      case GraphEngine::Step::Deal: engine.finish_deals(); break;
      case GraphEngine::Step::Fault: return engine.take_fault();
      case GraphEngine::Step::End:
        read.message.message_header = std::move(engine.header());
        read.message.parties = engine.take_parties();
        read.message.visibilities = engine.take_visibilities();
        read.message.version = version;
        if (!engine.release_profile().empty()) {
          read.message.release_profile = engine.release_profile();
        }
        if (!engine.update_indicator().empty()) {
          read.message.message_header.update_indicator = engine.update_indicator();
        }
        // Has to follow the move of the parties above, because it looks the names up in
        // read.message.parties.
        if (open_references) resolve_party_references(read.message);
        read.stats = engine.stats();
        // An incomplete builder leaves read.tree empty instead of handing out part of a tree.
        if (builder && builder->complete()) read.tree = builder->take();
        if (validator) read.validation = std::move(*validator).finish();
        return read;
    }
  }
}

Result<ParseResult> finish_parse(MessageRead read, bool keep_graph) {
  // Flattening comes before the message is moved into the result. Without keep_graph the message
  // returned beside it has already given up the texts that the flattened form keeps.
  auto flattened = keep_graph ? flatten_copy(read.message) : flatten_taking(read.message);
  if (!flattened) return std::move(flattened).error();
  return ParseResult{std::move(read.message), std::move(flattened).value(), read.stats,
                     std::move(read.tree), std::move(read.validation)};
}

Result<ParseResult> build_graph(std::string_view document, ErnVersion version,
                                std::uint64_t timeout_ms, const SecurityLimits& limits,
                                const TreeConfig& tree, const ValidationConfig& validation,
                                bool keep_graph) {
  const auto start = std::chrono::steady_clock::now();
  auto read = read_message(document, version, limits, {}, tree, validation);
  if (!read) return std::move(read).error();
  // The result is not tested here, so that a timeout below can take the place of a flattening
  // error. A read error has already returned above and never becomes a timeout.
  auto result = finish_parse(std::move(read).value(), keep_graph);

  // Measured once, after the work: a slow build runs to the end before it fails.
  const auto elapsed = std::chrono::steady_clock::now() - start;
  const auto whole_seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  const auto elapsed_ms = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  // The comparison is strict, so exactly timeout_ms still passes. The message cuts to whole
  // seconds: 2900 ms against a limit of 2500 reports 2 seconds.
  if (elapsed_ms > timeout_ms) {
    return ParseError(errors::Timeout{"Parsing timeout after " +
                                      std::to_string(whole_seconds.count()) + " seconds"});
  }
  return result;
}

}  // namespace cadenza
