#pragma once
// The whole message as a schema-shaped tree of plain values (objects, arrays, texts, numbers,
// booleans), held in a few flat arrays: one allocation per array, not per node.
//
// Conventions (the JavaScript `raw` follows them key for key):
// - an element of the schema is an object: its declared attributes as "@" + name in schema
//   order; attributes the schema does not declare (namespace declarations, xsi:*, extensions)
//   as "@" + name as written, in document order; its child elements under their names, in
//   schema order; "#text" for the text of an element with attributes; "#other";
// - a child that can repeat is always an array, one that cannot never is; absent ones have no
//   key; the members of a repeated sequence (4.x DisplayCredits) make one array of objects, one
//   per round, under the group's key;
// - an element without attributes whose content is text is that text; a text of xs:boolean,
//   an integer or a decimal type that is a valid value becomes a boolean or a number;
// - "#other" lists, in document order, what the schema does not place: elements it does not
//   declare there (another namespace, extensions), text in element-only content, and comments
//   and processing instructions when asked for. Each entry carries "#at", the number of the
//   parent's child elements before it. An element entry is
//   { "#name", "#ns"?, "#at", "@attr"..., "#text"? | "#children"? }, its content generic too;
//   a text { "#text", "#at" }, a comment { "#comment", "#at" }, a processing instruction
//   { "#pi", "#data"?, "#at" }.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cadenza::tree {

enum class ValueKind : std::uint8_t { Object, Array, Text, Number, True, False };

struct Value {
  ValueKind kind;
  // Object: shape index; Array: unused.
  std::uint32_t shape = 0;
  // Object and Array: first item in items and their count; Text: offset and length in texts;
  // Number: index in numbers.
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
