/*
 * Writes a tree as compact JSON by walking it from the root. Values refer to each other by index,
 * so each container looks up its items and recurses into them, appending to one shared string. The
 * recursion goes as deep as the tree is nested.
 */
#include "tree/tree.h"

#include <charconv>

namespace cadenza::tree {

namespace {

void append_string(std::string& out, std::string_view s) {
  out.push_back('"');
  for (const char c : s) {
    // Unsigned, because where char is signed the bytes of non-ASCII UTF-8 would be negative and
    // pass for control characters below 0x20.
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out.append("\\u00");
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 0xF]);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

void append_value(std::string& out, const Tree& tree, std::uint32_t index) {
  const Value& v = tree.at(index);
  switch (v.kind) {
    case ValueKind::Text: append_string(out, tree.text(v)); return;
    case ValueKind::True: out.append("true"); return;
    case ValueKind::False: out.append("false"); return;
    case ValueKind::Null: out.append("null"); return;
    // The count is in members, each taking two items: member 1 has its key at item 2 and its value
    // at item 3.
    case ValueKind::Map:
      out.push_back('{');
      for (std::uint32_t k = 0; k < v.count; ++k) {
        if (k != 0) out.push_back(',');
        append_string(out, tree.text(tree.at(tree.item(v, 2 * k))));
        out.push_back(':');
        append_value(out, tree, tree.item(v, 2 * k + 1));
      }
      out.push_back('}');
      return;
    case ValueKind::Number: {
      // The shortest form that reads back as the same double takes at most 24 characters, so the
      // buffer suffices; 5.0 is written as 5.
      char buffer[32];
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, tree.numbers[v.first]).ptr;
      out.append(buffer, end);
      return;
    }
    case ValueKind::Array:
      out.push_back('[');
      for (std::uint32_t k = 0; k < v.count; ++k) {
        if (k != 0) out.push_back(',');
        append_value(out, tree, tree.item(v, k));
      }
      out.push_back(']');
      return;
    case ValueKind::Object: {
      out.push_back('{');
      // Key k of the shape names item k, so both lists must have the same order.
      const auto& keys = tree.keys(v);
      for (std::uint32_t k = 0; k < v.count; ++k) {
        if (k != 0) out.push_back(',');
        append_string(out, keys[k]);
        out.push_back(':');
        append_value(out, tree, tree.item(v, k));
      }
      out.push_back('}');
      return;
    }
  }
}

}  // namespace

std::string to_json(const Tree& tree) {
  std::string out;
  // A tree without values has no root to read and gives an empty string.
  if (!tree.values.empty()) append_value(out, tree, tree.root);
  return out;
}

}  // namespace cadenza::tree
