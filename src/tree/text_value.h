#pragma once
// The values of xs:boolean, xs:integer and xs:decimal texts (surrounding whitespace allowed, as
// the schema types collapse it), or nothing when a text is not a valid value of its type.

#include <optional>
#include <string_view>

namespace cadenza::tree {

std::optional<bool> boolean_value(std::string_view text);
// Integers beyond 2^53 are not exact as numbers: nothing, so that they stay texts.
std::optional<double> integer_value(std::string_view text);
std::optional<double> decimal_value(std::string_view text);

}  // namespace cadenza::tree
