#pragma once
// Document arguments: a JavaScript string, or a Uint8Array (a Buffer included) of UTF-8 bytes.
// Every method that takes a document reads it through document_arg, so that both kinds are
// taken alike and any other value fails as a string argument does (StringExpected, same text).
// A Uint8Array's bytes are read in place while the call runs; work that outlives the call copies
// them, since the caller may change or detach the buffer as soon as the call returns.

#include <node_api.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "documents/utf_text.h"
#include "napi/napi_util.h"

namespace cadenza::node {

struct DocumentArg {
  napi_value value = nullptr;
  std::optional<std::string_view> bytes;  // a Uint8Array's, in place
  std::size_t units = 0;                  // a string's length in UTF-16 code units

  bool is_bytes() const { return bytes.has_value(); }
};

HostResult<DocumentArg> document_arg(napi_env env, napi_value value);

// Whether a Uint8Array's bytes may be read in place (during the call) or must be copied.
enum class Hold : bool { Borrow, Copy };

// The document as UTF-8: a string converted (utf8_value), a Uint8Array's bytes borrowed or
// copied as hold says (unchecked: the parse checks them), or decoded when they start with a
// UTF-16 byte-order mark.
HostResult<Utf8Text> document_utf8(napi_env env, const DocumentArg& doc, Hold hold);

// The start of a document: at least its first `bytes` bytes of UTF-8 (whole characters for a
// string; a Uint8Array's bytes as they are, borrowed), or all of it.
struct DocumentStart {
  Utf8Text text;
  bool whole = false;
};
HostResult<DocumentStart> document_start(napi_env env, const DocumentArg& doc, std::size_t bytes);

// The length of the document's UTF-8 in bytes (for a string, a pass over it).
HostResult<std::size_t> document_bytes(napi_env env, const DocumentArg& doc);

}  // namespace cadenza::node
