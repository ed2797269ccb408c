// CadenzaParser.prototype.sanityCheck (on the pool) and .getDetailedError (on the JavaScript
// thread).

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "documents/document_arg.h"
#include "documents/document_start.h"
#include "methods/detect_version.h"
#include "methods/lib.h"
#include "model/error_report.h"
#include "parser/stream.h"
#include "pool/async.h"
#include "util/utf16.h"
#include "results/js_object.h"

namespace cadenza::node {

namespace {

// The defaults describe a failed check; only a successful detection replaces the version and sets
// is_valid.
struct SanityResult {
  bool is_valid = false;
  std::string version = "Unknown";
  std::vector<std::string> errors;
};

// Expects a verdict that no longer needs more input. A failed check lists exactly one error and a
// successful one none.
SanityResult sanity_result(const StartVerdict& verdict) {
  SanityResult result;
  switch (verdict.looks) {
    case Looks::Empty:
      result.errors.emplace_back("XML input cannot be empty for sanity check");
      return result;
    case Looks::NotXml:
      result.errors.emplace_back("Input does not appear to be valid XML");
      return result;
    case Looks::Xml: break;
  }
  const Result<ErnVersion>& detected = *verdict.detected;
  if (!detected) {
    result.errors.push_back(to_host_error(detected.error()).reason);
    return result;
  }
  result.is_valid = true;
  result.version = version_name(detected.value());
  return result;
}

// A value kept for the settle step: Node-API references only objects, so it sits in one.
HostResult<napi_ref> keep_value(napi_env env, napi_value value) {
  napi_value box = nullptr;
  napi_status status = napi_create_object(env, &box);
  if (status == napi_ok) status = napi_set_element(env, box, 0, value);
  if (status != napi_ok) return HostError{status, "Failed to keep the document"};
  return hold(env, box);
}

// Gives back the value and drops the reference in the same step, so it may be called only once for
// each reference.
HostResult<napi_value> kept_value(napi_env env, napi_ref ref) {
  napi_value box = nullptr;
  napi_value value = nullptr;
  napi_status status = napi_get_reference_value(env, ref, &box);
  if (status == napi_ok) status = napi_get_element(env, box, 0, &value);
  // Released before the status is looked at, so that a failed read does not leak the reference.
  // The handles already obtained stay valid in the current scope.
  release(env, ref);
  if (status != napi_ok) return HostError{status, "Failed to read the kept document"};
  return value;
}

// The warnings key is present but its list is always empty.
HostResult<napi_value> sanity_result_js(napi_env env, SanityResult result) {
  HostResult<JsObject> object = JsObject::create(env);
  if (!object) return std::move(object).error();
  return std::move(object.value()
                       .set_bool("isValid", result.is_valid)
                       .set_text("version", result.version)
                       .set_texts("errors", result.errors)
                       .set_texts("warnings", {}))
      .finish();
}

// Field, value and context become keys only when the report has them; the other keys are always
// set.
HostResult<napi_value> error_report_js(napi_env env, const ErrorReport& report) {
  HostResult<JsObject> object = JsObject::create(env);
  if (!object) return std::move(object).error();
  JsObject& o = object.value();
  o.set_text("errorType", report.error_type).set_text("message", report.message);
  if (report.field) o.set_text("field", *report.field);
  if (report.value) o.set_text("value", *report.value);
  if (report.context) o.set_text("context", *report.context);
  o.set_texts("suggestions", report.suggestions);
  return std::move(o).finish();
}

// The start of the document that sanityCheck's task reads, and the budget's grant for it.
struct SanityInput {
  Utf8Text start;
  bool whole = false;
  BudgetCharge charge;
};

// The start of the document in input (a copy the task owns).
HostResult<Ok> read_start(napi_env env, const DocumentArg& doc, SanityInput& input) {
  HostResult<DocumentStart> start = document_start(env, doc, kDocumentStartBytes);
  if (!start) return std::move(start).error();
  input.start = std::move(start.value().text);
  if (input.start.unchecked()) input.start = Utf8Text::copy_of(input.start.view());
  input.whole = start.value().whole;
  return Ok{};
}

}  // namespace

// Prepares the promise first, then waits for the budget to admit the start's bytes, and only then
// submits the task. The pool examines the start; the settle step reads further if needed and
// builds the result. Failures before the promise exists are returned to the caller, later ones
// reject the promise.
HostResult<napi_value> sanity_check(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 1>(env, info, HoldThis::Yes);
  if (!call) return std::move(call).error();
  const napi_ref self_ref = call.value().self_ref;
  // Until prepare_async is given self_ref, each early exit has to release it, so those exits go
  // through here.
  auto fail = [&](HostError error) -> HostResult<napi_value> {
    release(env, self_ref);
    return error;
  };
  HostResult<DocumentArg> doc = document_arg(env, call.value().args[0]);
  if (!doc) return fail(std::move(doc).error());
  const DocumentArg& d = doc.value();
  auto input = std::make_shared<SanityInput>();
  // A Uint8Array's start is copied at once (the caller may change it afterwards), a string's
  // when the budget grants its bytes.
  std::size_t bytes = std::min(kDocumentStartBytes, kMaxUtf8PerUtf16 * d.units);
  if (d.is_bytes()) {
    HostResult<Ok> read = read_start(env, d, *input);
    if (!read) return fail(std::move(read).error());
    // For bytes the budget is asked for the size actually copied, instead of the estimate made
    // from the units.
    bytes = input->start.size();
  }
  // The document itself is kept only when its start may not suffice.
  const bool may_need_more = d.is_bytes() ? d.bytes->size() > kDocumentStartBytes
                                          : bytes < kMaxUtf8PerUtf16 * d.units;
  // Stays null when the start surely covers the document. The test for strings uses the worst-case
  // UTF-8 size, so a string may be kept although its real UTF-8 would have fitted.
  napi_ref kept = nullptr;
  if (may_need_more) {
    HostResult<napi_ref> ref = keep_value(env, d.value);
    if (!ref) return fail(std::move(ref).error());
    kept = ref.value();
  }
  auto run = [input]() -> HostResult<StartVerdict> {
    StartVerdict verdict = examine_start(input->start.view(), input->whole, input->start.unchecked());
    // The grant goes back as soon as the start has been examined, without waiting for the settle
    // step on the JavaScript thread.
    input->charge.reset();
    return verdict;
  };
  // A start that did not suffice (a long prolog, or white space) is read on from the kept
  // document here, on the JavaScript thread.
  auto settle = [kept](napi_env e, StartVerdict verdict) -> HostResult<napi_value> {
    // The kept document is fetched even when the verdict is already final, because kept_value is
    // also what releases the reference.
    if (kept != nullptr) {
      HostResult<napi_value> value = kept_value(e, kept);
      if (!value) return std::move(value).error();
      if (verdict.need_more) {
        HostResult<DocumentArg> again = document_arg(e, value.value());
        if (!again) return std::move(again).error();
        // Reading resumes at twice the start size, since the first kDocumentStartBytes have
        // already proved too few.
        HostResult<ExaminedStart> examined =
            examine_document(e, again.value(), 2 * kDocumentStartBytes);
        if (!examined) return std::move(examined).error();
        verdict = std::move(examined.value().verdict);
      }
    }
    return sanity_result_js(e, sanity_result(verdict));
  };
  // Shared because both the admission callback and reject use it, possibly after this function has
  // returned.
  auto pending = std::make_shared<PendingCall>();
  HostResult<napi_value> promise =
      prepare_async<StartVerdict>(env, self_ref, std::move(run), std::move(settle), *pending);
  if (!promise) {
    // Neither settle nor reject can run without a promise, so the reference is released here.
    if (kept != nullptr) release(env, kept);
    return promise;
  }
  // Copied out because d refers to a local that may be gone when the admission callback runs.
  const bool is_bytes = d.is_bytes();
  // A call rejected before its task runs never reaches the settle step: the kept document goes
  // here then.
  auto reject = [pending, kept](napi_env e, const HostError& error) {
    if (kept != nullptr) release(e, kept);
    pending->reject(e, error);
  };
  HostResult<Ok> waiting = when_admitted(
      env, bytes, is_bytes ? nullptr : d.value,
      [input, pending, is_bytes, reject](napi_env e, BudgetCharge charge, napi_value xml) {
        // Stored with the input so that the grant lasts until the task has examined the start.
        input->charge = std::move(charge);
        try {
          if (!is_bytes) {
            HostResult<DocumentArg> again = document_arg(e, xml);
            // A string is converted only now, under the grant. This must finish before submit,
            // after which the pool reads the input.
            HostResult<Ok> read = again ? read_start(e, again.value(), *input)
                                        : HostResult<Ok>(std::move(again).error());
            if (!read) return reject(e, read.error());
          }
          pending->submit(e);
        } catch (...) {
          // An exception here becomes a rejection too, so the promise does not stay pending.
          reject(e, error_of_current_exception());
        }
      });
  // The promise already exists, so a refusal is reported through it and the call still returns it.
  if (!waiting) reject(env, waiting.error());
  return promise;
}

// Parses on the calling thread and turns the failure into a report object; a document that parses
// is itself the error case.
HostResult<napi_value> get_detailed_error(napi_env env, napi_callback_info info) {
  auto call = begin_call<ParserState, 1>(env, info);
  if (!call) return std::move(call).error();
  HostResult<DocumentArg> doc = document_arg(env, call.value().args[0]);
  if (!doc) return std::move(doc).error();
  // The text is borrowed, so the view below is valid only while xml lives.
  HostResult<Utf8Text> xml = document_utf8(env, doc.value(), Hold::Borrow);
  if (!xml) return std::move(xml).error();
  const std::string_view document = xml.value().view();
  // Text not yet known to be UTF-8 is checked before the parser sees it, and an encoding fault is
  // reported in the same shape as a parse error.
  if (xml.value().unchecked()) {
    if (std::optional<ParseError> fault = check_utf8(document)) {
      return error_report_js(env, error_report(*fault));
    }
  }
  // No size or emptiness check and no note on the input: the parser's own error is the report.
  Result<ParseResult> parsed = parse_document(document, ParseConfig{}, call.value().state->limits);
  if (parsed) {
    return HostError{static_cast<std::int32_t>(HostStatus::GenericFailure),
                     "No error found - parsing succeeded"};
  }
  return error_report_js(env, error_report(parsed.error()));
}

}  // namespace cadenza::node
