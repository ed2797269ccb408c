// The structure validator fed by the reader, as the graph builder feeds it. Invariant: while
// the reader has reported no error, the validator's open elements are the reader's.

#include "fuzz_check.h"
#include "model/error.h"
#include "parser/xml_validator.h"
#include "xml/reader.h"

using namespace cadenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  xml::Reader reader(fuzz::as_text(data, size));
  XmlValidator validator;
  bool reader_clean = true;
  for (std::size_t events = 0;; ++events) {
    FUZZ_CHECK(events <= size + 2);
    const xml::Event event = reader.next();
    // Ill-formed reader errors are recoverable; the validator must survive what follows.
    if (event.kind == xml::EventKind::Error) reader_clean = false;
    Status status = validator.validate_event(event, reader.position());
    if (!status) {
      FUZZ_CHECK(!user_message(status.error()).empty());
      return 0;
    }
    if (reader_clean) FUZZ_CHECK(validator.depth() == reader.open_elements());
    if (event.kind == xml::EventKind::EndOfInput) return 0;
  }
}
