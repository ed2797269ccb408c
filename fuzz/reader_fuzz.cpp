// The XML pull reader: every event, every attribute, the expansion of every text and value.
// Invariants: views stay inside the input, positions never pass its end nor move back, each
// event consumes input (so the event count is bounded), end of input is final.

#include <string>

#include "fuzz_check.h"
#include "xml/escape.h"
#include "xml/reader.h"

using namespace cadenza;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document = fuzz::as_text(data, size);
  xml::Reader reader(document);
  std::string scratch;
  std::size_t last_position = 0;
  for (std::size_t events = 0;; ++events) {
    FUZZ_CHECK(events <= size + 2);
    const xml::Event event = reader.next();
    FUZZ_CHECK(fuzz::within(event.content, document));
    FUZZ_CHECK(reader.position() <= size && reader.position() >= last_position);
    FUZZ_CHECK(reader.error_position() <= size);
    last_position = reader.position();
    switch (event.kind) {
      case xml::EventKind::StartTag:
      case xml::EventKind::EmptyTag: {
        FUZZ_CHECK(event.name_length <= event.content.size());
        xml::AttributeIterator attributes(event);
        xml::Attribute attribute;
        for (std::size_t count = 0;; ++count) {
          FUZZ_CHECK(count <= event.content.size());
          const auto step = attributes.next(attribute);
          if (step != xml::AttributeIterator::Step::Attribute) {
            FUZZ_CHECK(step == xml::AttributeIterator::Step::End || !attributes.error().empty());
            break;
          }
          FUZZ_CHECK(fuzz::within(attribute.name, event.content));
          FUZZ_CHECK(fuzz::within(attribute.value, event.content));
          (void)xml::unescape(attribute.value, scratch);
        }
        break;
      }
      case xml::EventKind::Text:
        (void)xml::unescape(event.content, scratch);
        break;
      case xml::EventKind::Error:
        FUZZ_CHECK(!reader.error_message().empty());
        break;
      case xml::EventKind::EndOfInput:
        FUZZ_CHECK(reader.next().kind == xml::EventKind::EndOfInput);
        FUZZ_CHECK(reader.position() == last_position);
        return 0;
      default:
        break;
    }
  }
}
