// parse_document on both paths. They must agree: the same error, or the same message, flattened
// message and counts.

#include "fuzz_check.h"
#include "model/error.h"
#include "parser/stream.h"
#include "util/datetime.h"

using namespace cadenza;

namespace {

Result<ParseResult> parse(std::string_view document, ParseMode mode) {
  ParseConfig config;
  config.mode = mode;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document = fuzz::as_text(data, size);
  const DateTime started = now_utc();
  Result<ParseResult> dom = parse(document, ParseMode::Dom);
  Result<ParseResult> stream = parse(document, ParseMode::Stream);
  FUZZ_CHECK(dom.ok() == stream.ok());
  if (!dom.ok()) {
    FUZZ_CHECK(dom.error() == stream.error());
    FUZZ_CHECK(!user_message(dom.error()).empty());
    return 0;
  }
  ParseResult& a = dom.value();
  ParseResult& b = stream.value();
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
  return 0;
}
