#pragma once
// JsMessage as JSON text with the exact key order of the JavaScript result, for one JSON.parse
// call on the JavaScript thread. Plain C++.

#include <string>

#include "js_message.h"

namespace cadenza::node {

struct JsonText {
  std::string text;
  bool ascii = true;  // every byte below 0x80: the text can be handed over as Latin-1
};

// Absent optionals are left out; resources keep the byte order of their keys.
JsonText result_json(const JsMessage& message);

}  // namespace cadenza::node
