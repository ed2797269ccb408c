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

// Whether the type keeps whitespace as written (xs:string and what restricts it).
inline bool preserves_whitespace(schema::Builtin builtin) {
  return builtin == schema::Builtin::String || builtin == schema::Builtin::AnySimpleType;
}

}  // namespace cadenza::validate
