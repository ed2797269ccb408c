// The version detector, and the renderings of whatever error it returns.

#include "fuzz_check.h"
#include "model/error.h"
#include "parser/detector.h"

using namespace cadenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto version = VersionDetector::detect(fuzz::as_text(data, size));
  if (!version) {
    FUZZ_CHECK(std::holds_alternative<errors::XmlError>(version.error().value));
    FUZZ_CHECK(!user_message(version.error()).empty());
    FUZZ_CHECK(to_host_error(version.error()).status == 1);  // a fault of the input
  }
  return 0;
}
