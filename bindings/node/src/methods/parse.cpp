// CadenzaParser.prototype.parseSync and .parse, .validateSync and .validate: the parse facade
// (or the validation alone) on the JavaScript thread, or on the worker pool with the result
// converted when the promise settles.

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "documents/document_arg.h"
#include "documents/js_text.h"
#include "documents/sliced_copy.h"
#include "facade/facade.h"
#include "methods/lib.h"
#include "methods/options.h"
#include "pool/async.h"
#include "results/to_js.h"

namespace cadenza::node {

namespace {

constexpr const char* kAsyncNote = " [Note: This was called via async parse method]";

// The arguments of parseSync and validateSync: the parser, the document as UTF-8 and the options.
struct SyncDocument {
  std::shared_ptr<ParserState> state;
  Utf8Text xml;
  std::optional<ParseOptions> options;
};

HostResult<SyncDocument> sync_document(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 2>(env, info);
  if (!call) return std::move(call).error();
  HostResult<DocumentArg> doc = document_arg(env, call.value().args[0]);
  if (!doc) return std::move(doc).error();
  HostResult<std::optional<ParseOptions>> options = parse_options_value(env, call.value().args[1]);
  if (!options) return std::move(options).error();
  // A Uint8Array's bytes are read in place: nothing runs JavaScript before the call is done.
  HostResult<Utf8Text> xml = document_utf8(env, doc.value(), Hold::Borrow);
  if (!xml) return std::move(xml).error();
  return SyncDocument{std::move(call.value().state), std::move(xml).value(),
                      std::move(options).value()};
}

}  // namespace

HostResult<napi_value> parse_sync(napi_env env, napi_callback_info info) {
  auto call = sync_document(env, info);
  if (!call) return std::move(call).error();
  SyncDocument& d = call.value();
  const std::size_t document_bytes = d.xml.size();
  ErnMessage graph;
  auto message = parse_to_js(d.state->limits, std::move(d.xml), std::move(d.options), &graph);
  if (!message) return std::move(message).error();
  return to_js_value(env, std::move(message).value(), std::move(graph), document_bytes);
}

namespace {

// parse's copy of the document and the budget's grant for it, which goes once it is parsed.
struct ParseInput {
  CopiedDocument text;
  BudgetCharge charge;
};

// What runs on the worker: the text becomes UTF-8, is read, and the result becomes a tape.
using DocumentTask = HostResult<Tape> (*)(const SecurityLimits& limits, ParseInput input,
                                          std::optional<ParseOptions> options);

HostResult<Tape> parse_task(const SecurityLimits& limits, ParseInput input,
                            std::optional<ParseOptions> options) {
  Utf8Text xml = utf8_of(std::move(input.text));
  if (xml.empty()) {
    return HostError{static_cast<std::int32_t>(HostStatus::InvalidArg), kEmptyInputReason};
  }
  auto message = parse_to_js(limits, std::move(xml), std::move(options));
  input.charge.reset();  // the document is gone
  if (!message) {
    HostError error = std::move(message).error();
    error.reason += kAsyncNote;
    return error;
  }
  return result_tape(message.value());
}

HostResult<Tape> validate_task(const SecurityLimits& limits, ParseInput input,
                               std::optional<ParseOptions> options) {
  auto report = validate_to_report(limits, utf8_of(std::move(input.text)), std::move(options));
  input.charge.reset();
  if (!report) {
    HostError error = std::move(report).error();
    error.reason += kAsyncNote;
    return error;
  }
  return report_tape(report.value());
}

// A large result is built in slices, so that timers and I/O keep running meanwhile; the promise
// then settles with the promise of the result, which resolves to the same object.
HostResult<napi_value> settle_with(napi_env env, Tape tape) {
  return tape_to_js(env, std::move(tape), Decode::InSlicesIfLarge);
}

// Copies a string into input once the budget has granted its bytes (a long one in slices, one
// per turn of the event loop), then queues the task.
void copy_and_submit(napi_env env, napi_value xml, std::size_t units,
                     const std::shared_ptr<ParseInput>& input,
                     const std::shared_ptr<PendingCall>& pending) {
  if (units <= kSliceUnits) {
    HostResult<CopiedUnits> copied = units_value(env, xml);
    if (!copied) return pending->reject(env, copied.error());
    input->text = std::move(copied).value();
    return pending->submit(env);
  }
  HostResult<CopiedUnits> block = units_block(env, xml, units);
  if (!block) return pending->reject(env, block.error());
  auto text = std::make_shared<CopiedUnits>(std::move(block).value());
  HostResult<Ok> started = copy_string_in_slices(
      env, xml, units, text, [input, pending, text](napi_env e, const HostError* error) {
        if (error != nullptr) return pending->reject(e, *error);
        input->text = std::move(*text);
        pending->submit(e);
      });
  if (!started) pending->reject(env, started.error());
}

// parse and validate: the document and options read, the task queued once the memory budget
// admits the document, a promise of its result returned.
HostResult<napi_value> submit_document(napi_env env, napi_callback_info info, DocumentTask task) {
  auto call = begin_call<ParserState, 2>(env, info, HoldThis::Yes);
  if (!call) return std::move(call).error();
  const napi_ref self_ref = call.value().self_ref;
  auto fail = [&](HostError error) -> HostResult<napi_value> {
    release(env, self_ref);
    return error;
  };
  HostResult<DocumentArg> doc = document_arg(env, call.value().args[0]);
  if (!doc) return fail(std::move(doc).error());
  HostResult<std::optional<ParseOptions>> options = parse_options_value(env, call.value().args[1]);
  if (!options) return fail(std::move(options).error());
  const DocumentArg& d = doc.value();
  // The task owns the input through its own handle, so that the call (which owns the task) does
  // not own the copy in turn; it owns its state handle too, as the instance may be finalized at
  // environment teardown while the task runs. The document becomes UTF-8 and the result's tape
  // is written on the worker: the JavaScript thread only copies the document and decodes the
  // tape.
  auto input = std::make_shared<ParseInput>();
  // A Uint8Array is copied at once, as the caller may change it once parse has returned; a
  // string only when its turn has come.
  std::size_t bytes = 0;
  if (d.is_bytes()) {
    HostResult<Utf8Text> copy = document_utf8(env, d, Hold::Copy);
    if (!copy) return fail(std::move(copy).error());
    bytes = copy.value().size();
    input->text = std::move(copy).value();
  } else {
    bytes = UnitText<char16_t>::block_bytes(d.units);
  }
  auto run = [state = call.value().state, input, options = std::move(options).value(),
              task]() mutable { return task(state->limits, std::move(*input), std::move(options)); };
  auto pending = std::make_shared<PendingCall>();
  HostResult<napi_value> promise =
      prepare_async<Tape>(env, self_ref, std::move(run), settle_with, *pending);
  if (!promise) return promise;
  const bool is_bytes = d.is_bytes();
  const std::size_t units = d.units;
  HostResult<Ok> waiting = when_admitted(
      env, bytes, is_bytes ? nullptr : d.value,
      [input, pending, is_bytes, units](napi_env e, BudgetCharge charge, napi_value xml) {
        input->charge = std::move(charge);
        try {
          if (is_bytes) return pending->submit(e);
          copy_and_submit(e, xml, units, input, pending);
        } catch (...) {
          pending->reject(e, error_of_current_exception());
        }
      });
  if (!waiting) pending->reject(env, waiting.error());
  return promise;
}

}  // namespace

HostResult<napi_value> parse(napi_env env, napi_callback_info info) {
  return submit_document(env, info, parse_task);
}

HostResult<napi_value> validate_sync(napi_env env, napi_callback_info info) {
  auto call = sync_document(env, info);
  if (!call) return std::move(call).error();
  SyncDocument& d = call.value();
  auto report = validate_to_report(d.state->limits, std::move(d.xml), std::move(d.options));
  if (!report) return std::move(report).error();
  return tape_to_js(env, report_tape(report.value()), Decode::Whole);
}

HostResult<napi_value> validate(napi_env env, napi_callback_info info) {
  return submit_document(env, info, validate_task);
}


}  // namespace cadenza::node
