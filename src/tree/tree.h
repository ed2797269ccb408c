#pragma once
// The whole message as a schema-shaped tree of plain values (objects, arrays, texts, numbers,
// booleans), held in a few flat arrays: one allocation per array, not per node.
//
// Conventions (bindings/node/types/tree.d.ts describes them for JavaScript):
// - an element of the schema is an object: its declared attributes as "@" + name, then
//   "#attributes" (the undeclared ones: namespace declarations, xsi:*, extensions, by qualified
//   name as written), then its child elements under their names, "#text" for the text of an
//   element with attributes, and "#other"; schema keys in schema order;
// - a child that can repeat is always an array, one that cannot never is; absent ones have no
//   key; the repeated sequence of 4.x DisplayCredits gives arrays aligned by round (null where a
//   round lacks the member);
// - an element without attributes whose content is text is that text; a text of xs:boolean,
//   an integer or a decimal type that is a valid value becomes a boolean or a number; such an
//   element becomes an object ({ "#attributes"?, "#text", "#other"? }) only when it holds
//   something the schema does not describe;
// - "#other" lists, in document order, what the schema does not place: elements it does not
//   declare there (unknown names, other namespaces, a second occurrence of an element that
//   cannot repeat), comments and processing instructions when asked for, and text in
//   element-only content (a string). Nodes carry "#index", their position among the parent's
//   child nodes in the tree (elements, and comments and processing instructions when kept). An
//   element is { "#name", "#ns"?, "#index"?, "#attributes"?, "#children"? }, its children
//   texts (strings) and nodes in document order; a comment { "#comment", "#index"? }; a
//   processing instruction { "#pi", "#data", "#index"? }.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cadenza::tree {

// Map: an object whose keys come from the document (items alternate key text and value).
enum class ValueKind : std::uint8_t { Object, Map, Array, Text, Number, True, False, Null };

struct Value {
  ValueKind kind;
  // Object: shape index.
  std::uint32_t shape = 0;
  // Object, Map and Array: first item in items and their count (Map: members); Text: offset and
  // length in texts; Number: index in numbers.
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

struct Tree {
  std::vector<Value> values;
  std::vector<std::uint32_t> items;       // indices into values, each container's run in order
  std::vector<std::vector<std::string>> shapes;  // the key list of each object shape
  std::string texts;
  std::vector<double> numbers;
  std::uint32_t root = 0;

  const Value& at(std::uint32_t i) const { return values[i]; }
  std::string_view text(const Value& v) const { return std::string_view(texts).substr(v.first, v.count); }
  std::uint32_t item(const Value& container, std::uint32_t k) const {
    return items[container.first + k];
  }
  const std::vector<std::string>& keys(const Value& object) const { return shapes[object.shape]; }
  std::size_t bytes() const {
    std::size_t n = values.capacity() * sizeof(Value) + items.capacity() * sizeof(std::uint32_t) +
                    texts.capacity() + numbers.capacity() * sizeof(double);
    for (const auto& keys : shapes) {
      for (const std::string& key : keys) n += sizeof(std::string) + key.size();
    }
    return n;
  }
};

// The tree as JSON text (keys in order), for tests and benchmarks.
std::string to_json(const Tree& tree);

}  // namespace cadenza::tree
