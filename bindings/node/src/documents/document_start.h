#pragma once
// Version detection over the start of a document. detectVersion and sanityCheck read no further
// than the root element's start tag, so they take the document's first bytes, and more (twice
// as many each time) only while the verdict could change with more of it. Plain C++.

#include <cstddef>
#include <optional>
#include <string_view>

#include "model/error.h"
#include "model/version.h"

namespace cadenza::node {

// Bytes of the document taken first.
inline constexpr std::size_t kDocumentStartBytes = std::size_t{64} << 10;

// The leading checks: not empty; after a byte-order mark and white space, "<".
enum class Looks { Empty, NotXml, Xml };

struct StartVerdict {
  Looks looks = Looks::Xml;
  std::optional<Result<ErnVersion>> detected;  // when it looks like XML
  bool need_more = false;                      // read more of the document and look again
};

// start: the document's first bytes, or all of it (whole). unchecked: bytes not known to be
// UTF-8 (a Uint8Array's), checked here as far as they are read.
StartVerdict examine_start(std::string_view start, bool whole, bool unchecked);

}  // namespace cadenza::node
