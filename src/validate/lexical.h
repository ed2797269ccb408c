#pragma once
// Lexical forms of the XML Schema built-in types DDEX's schemas use, after whitespace
// collapsing (callers pass the trimmed text; inner whitespace fails every form but strings).

#include <string_view>

#include "schema/schema.h"

namespace cadenza::validate {

// Whether text is a valid literal of the built-in type.
bool valid_lexical(schema::Builtin builtin, std::string_view text);

// "xs:boolean", "xs:dateTime", ...: the type's name in messages.
std::string_view builtin_name(schema::Builtin builtin);

// Whether a value of the type is checked with the whitespace around it as written: strings
// keep it; and libxml2 does not collapse it for xs:dateTime, xs:duration and xs:gYear either
// (XML Schema says it should), so a value with spaces around it fails there as it does there.
inline bool keeps_whitespace(schema::Builtin builtin) {
  switch (builtin) {
    case schema::Builtin::String:
    case schema::Builtin::AnySimpleType:
    case schema::Builtin::DateTime:
    case schema::Builtin::Duration:
    case schema::Builtin::GYear: return true;
    default: return false;
  }
}

}  // namespace cadenza::validate
