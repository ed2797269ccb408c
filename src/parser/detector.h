#pragma once
// Decides a document's ERN version from the namespace of its root element: the binding of its
// prefix, or the default namespace, declared on the root and equal to one of the ERN URIs.

#include <string_view>

#include "model/error.h"
#include "model/version.h"

namespace cadenza {

struct VersionDetector {
  // Reads no further than the root element's start tag. Errors are XmlError.
  static Result<ErnVersion> detect(std::string_view document);
};

}  // namespace cadenza
