#pragma once
// Long strings copied into a block a slice per turn of the event loop: copying one into fresh
// memory in one piece would hold the JavaScript thread for tens of milliseconds at once.

#include <node_api.h>

#include <cstddef>
#include <functional>
#include <memory>

#include "documents/utf_text.h"
#include "napi/napi_util.h"

namespace cadenza::node {

// Strings of more than this many UTF-16 code units (2 Mi: 4 MiB copied) are copied in slices of
// this many.
inline constexpr std::size_t kSliceUnits = std::size_t{2} << 20;

// JavaScript thread: after the last slice (error null), or at the first failure.
using CopyDone = std::function<void(napi_env, const HostError* error)>;

// Copies the code units of text (length of them, as block was made for by units_block) into
// block: the first slice now, each further one on a later turn of the event loop, then done. A
// failure to start is returned, and done is not called then.
HostResult<Ok> copy_string_in_slices(napi_env env, napi_value text, std::size_t length,
                                     std::shared_ptr<CopiedUnits> block, CopyDone done);

}  // namespace cadenza::node
