#pragma once
// Version detection over a document argument, shared by detectVersion and sanityCheck.

#include <node_api.h>

#include "documents/document_arg.h"
#include "documents/document_start.h"

namespace cadenza::node {

struct ExaminedStart {
  Utf8Text start;  // the part of the document read
  StartVerdict verdict;
};

// The verdict on the document's start, read from its first `bytes` on and more while the
// verdict needs it (JavaScript thread).
HostResult<ExaminedStart> examine_document(napi_env env, const DocumentArg& doc,
                                           std::size_t bytes = kDocumentStartBytes);

}  // namespace cadenza::node
