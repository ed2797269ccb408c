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
  // Members of a repeated sequence (4.x DisplayCredits) share a group, numbered from 1; 0 for
  // the others.
  std::uint8_t group;
};

// A repeated sequence: its members' occurrences become one array of objects, one per round of
// the sequence, under key (at the place of the first member).
struct GroupShape {
  std::string_view key;
  std::uint32_t type;  // the type whose children are the members, in order
};

struct TypeShape {
  TextKind text;
  std::span<const AttributeShape> attributes;
  std::span<const ChildShape> children;
  std::span<const GroupShape> groups;  // groups[g - 1] for ChildShape::group g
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
