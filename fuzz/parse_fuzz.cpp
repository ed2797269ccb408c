// parse_document on both paths, and the graph engine stepped one record at a time as the JS
// release stream drives it. All must agree: the same error, or the same message, flattened
// message and counts; the stepped engine hands out the same releases (once their party
// references are resolved) and faults. The stream path also builds the whole-message tree,
// which must change nothing of that, and the tree's reading of its own gives the same tree.

#include <optional>
#include <vector>

#include "fuzz_check.h"
#include "model/error.h"
#include "parser/detector.h"
#include "parser/stream.h"
#include "transform/engine.h"
#include "transform/parties.h"
#include "transform/tree_pass.h"
#include "tree/tree.h"
#include "util/datetime.h"

using namespace cadenza;

namespace {

Result<ParseResult> parse(std::string_view document, ParseMode mode, bool tree = false) {
  ParseConfig config;
  config.mode = mode;
  config.tree = TreeConfig{tree, tree, tree};
  return parse_document(document, config, SecurityLimits{});
}

bool same_instant_or_both_now(const DateTime& a, const DateTime& b, const DateTime& started) {
  // A header without a readable creation time gets the time of parsing, which differs
  // between two parses; any instant from the start of the first parse on counts as "now".
  auto is_now = [&](const DateTime& t) {
    return t.unix_seconds > started.unix_seconds ||
           (t.unix_seconds == started.unix_seconds && t.nanoseconds >= started.nanoseconds);
  };
  return a == b || (is_now(a) && is_now(b));
}

struct Stepped {
  std::vector<Release> releases;
  std::optional<ParseError> fault;  // of the detector or the engine
};

Stepped step_engine(std::string_view document) {
  Stepped out;
  auto version = VersionDetector::detect(document);
  if (!version) {
    out.fault = version.error();
    return out;
  }
  GraphEngine engine(document, version.value(), SecurityLimits{});
  std::size_t last_position = 0;
  for (;;) {
    const GraphEngine::Step step = engine.advance();
    FUZZ_CHECK(engine.position() >= last_position && engine.position() <= document.size());
    last_position = engine.position();
    switch (step) {
      case GraphEngine::Step::Release:
        out.releases.push_back(engine.take_release());
        FUZZ_CHECK(!out.releases.back().titles.empty());  // the release stream takes the first
        break;
      case GraphEngine::Step::Resource: (void)engine.take_resource(); break;
      case GraphEngine::Step::Deal: (void)engine.take_deals(); break;
      case GraphEngine::Step::End:
      case GraphEngine::Step::Fault:
        FUZZ_CHECK(engine.advance() == step);  // final
        if (step == GraphEngine::Step::Fault) {
          out.fault = engine.take_fault();
        } else {
          // The stepped engine hands releases out with their party references unresolved;
          // resolved against the parties, as the whole-document reader does, they must be
          // that reader's releases.
          ErnMessage message;
          message.releases = std::move(out.releases);
          message.parties = engine.take_parties();
          resolve_party_references(message);
          out.releases = std::move(message.releases);
        }
        return out;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document = fuzz::as_text(data, size);
  const DateTime started = now_utc();
  Result<ParseResult> dom = parse(document, ParseMode::Dom);
  Result<ParseResult> stream = parse(document, ParseMode::Stream, true);
  const Stepped stepped = step_engine(document);
  FUZZ_CHECK(dom.ok() == stream.ok());
  if (!dom.ok()) {
    FUZZ_CHECK(dom.error() == stream.error());
    FUZZ_CHECK(!user_message(dom.error()).empty());
    // A read fault ends both; without one, the parse failed later (flattening).
    if (stepped.fault) FUZZ_CHECK(*stepped.fault == dom.error());
    // The tree's reading of its own runs only the security checks: whatever it makes of the
    // document, it ends.
    if (auto version = VersionDetector::detect(document)) {
      (void)read_tree(document, version.value(), SecurityLimits{}, TreeConfig{true, true, true});
    }
    return 0;
  }
  FUZZ_CHECK(!stepped.fault);
  ParseResult& a = dom.value();
  ParseResult& b = stream.value();
  FUZZ_CHECK(stepped.releases == a.message.releases);
  FUZZ_CHECK(same_instant_or_both_now(a.message.message_header.message_created_date_time,
                                      b.message.message_header.message_created_date_time,
                                      started));
  FUZZ_CHECK(same_instant_or_both_now(a.flattened.message_date, b.flattened.message_date,
                                      started));
  b.message.message_header.message_created_date_time =
      a.message.message_header.message_created_date_time;
  b.flattened.message_date = a.flattened.message_date;
  FUZZ_CHECK(a.message == b.message);
  FUZZ_CHECK(a.flattened == b.flattened);
  FUZZ_CHECK(a.stats == b.stats);
  FUZZ_CHECK(!a.tree && b.tree && !tree::to_json(*b.tree).empty());
  // The tree's reading of its own accepts what the parse accepts and gives the same tree.
  auto alone =
      read_tree(document, a.message.version, SecurityLimits{}, TreeConfig{true, true, true});
  FUZZ_CHECK(alone.ok() && alone.value() &&
             tree::to_json(*alone.value()) == tree::to_json(*b.tree));
  return 0;
}
