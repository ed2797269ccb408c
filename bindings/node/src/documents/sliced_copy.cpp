/*
 * Feeds a long string into its block through a function that is called once per slice.
 * copy_string_in_slices ties the progress to that function with a shared handle and passes it to
 * copy_in_slices; copy_slice then appends each slice where the last one ended and answers whether
 * it wants more. The done callback doubles as the running flag: once it is empty, further calls do
 * nothing.
 */
#include "documents/sliced_copy.h"

#include <utility>

#include "documents/js_text.h"
#include "results/to_js.h"

namespace cadenza::node {

namespace {

struct SlicedCopy {
  std::shared_ptr<CopiedUnits> text;
  std::size_t length = 0;  // code units in all
  // Also the offset of the next slice in the block: for 5 Mi units the slices land at 0, 2 Mi and
  // 4 Mi.
  std::size_t copied = 0;  // code units so far
  CopyDone done;
};

using SlicedCopyHandle = std::shared_ptr<SlicedCopy>;

// copy(slice) of copy_in_slices: appends the slice's units; true while more are wanted.
napi_value copy_slice(napi_env env, napi_callback_info info) {
  std::size_t argc = 1;
  napi_value slice = nullptr;
  void* data = nullptr;
  napi_value more = nullptr;
  if (napi_get_cb_info(env, info, &argc, &slice, nullptr, &data) != napi_ok) return nullptr;
  SlicedCopy& copy = **static_cast<SlicedCopyHandle*>(data);
  if (!copy.done) return nullptr;  // finished already
  HostResult<std::size_t> units = copy_units(env, slice, *copy.text, copy.copied);
  bool finished = !units;
  if (units) {
    copy.copied += units.value();
    finished = copy.copied >= copy.length;
  }
  if (finished) {
    // Taken out before it runs, so that a further call of the function finds it empty and done
    // runs at most once.
    CopyDone done = std::exchange(copy.done, nullptr);
    done(env, units ? nullptr : &units.error());
  }
  napi_get_boolean(env, !finished, &more);
  return more;
}

void free_sliced_copy(napi_env, void* data, void*) { delete static_cast<SlicedCopyHandle*>(data); }

}  // namespace

HostResult<Ok> copy_string_in_slices(napi_env env, napi_value text, std::size_t length,
                                     std::shared_ptr<CopiedUnits> block, CopyDone done) {
  auto copy = std::make_shared<SlicedCopy>();
  copy->text = std::move(block);
  copy->length = length;
  // The function's handle on the copy goes with the function.
  auto* handle = new SlicedCopyHandle(copy);
  napi_value function = nullptr;
  napi_status status =
      napi_create_function(env, "copy", NAPI_AUTO_LENGTH, guarded_callback<copy_slice>, handle,
                           &function);
  if (status == napi_ok) {
    status = napi_add_finalizer(env, function, handle, free_sliced_copy, nullptr, nullptr);
  }
  if (status != napi_ok) {
    delete handle;
    return HostError{status, "Failed to start copying the document"};
  }
  // Set before the start, because the first slice is copied within that call and needs it.
  copy->done = std::move(done);
  HostResult<Ok> started = copy_in_slices(env, text, kSliceUnits, function);
  if (!started) copy->done = nullptr;
  return started;
}

}  // namespace cadenza::node
