#pragma once
// What the tree builder needs to know of a schema: per element type, its attributes and child
// elements in schema order, whether a child repeats, and what its text is. Element names map to
// types by (parent type, name), never by name alone: a name can have a different type and
// repeat in one parent and not in another.

#include <cstdint>
#include <span>
#include <string_view>

namespace cadenza::tree {

// How a text (an element's simple content or an attribute value) becomes a value.
enum class TextKind : std::uint8_t {
  None,     // element-only content: the element has no text of its own
  String,   // kept as written (coded values, dates, times and durations included)
  Boolean,  // true/false/1/0, else kept as written
  Integer,  // an exact number when a valid integer, else kept as written
  Decimal,  // a number when a valid decimal, else kept as written
};

inline constexpr std::uint32_t kNoType = UINT32_MAX;

struct AttributeShape {
  std::string_view key;  // "@" followed by the attribute's name
  TextKind kind;
};

struct ChildShape {
  std::string_view name;
  std::uint32_t type;  // index into the table's types
  bool repeatable;     // maxOccurs above 1: always an array
  // Members of the repeated sequence (4.x DisplayCredits: DisplayCreditParty, then an optional
  // NameUsedInDisplayCredit) are numbered from 1 in sequence order; 0 for the others. Their
  // arrays are aligned by round, null where a round has no such member.
  std::uint8_t sequence_member;
};

struct TypeShape {
  TextKind text;
  std::span<const AttributeShape> attributes;
  std::span<const ChildShape> children;
  bool has_sequence;  // some child is a sequence member
};

struct RootShape {
  std::string_view name;  // local name of a global element (the message kind)
  std::uint32_t type;
};

struct ShapeTable {
  std::span<const TypeShape> types;
  std::span<const RootShape> roots;
};

}  // namespace cadenza::tree
