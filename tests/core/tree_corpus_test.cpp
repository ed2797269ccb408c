// The tree of every parseable 3.8.2, 4.2 and 4.3 message of the shared corpus
// (CADENZA_CORPUS_DIR), checked against the document read by the reader on its own and against
// the generated schema tables: every element text and attribute value is in the tree at its
// path, and every element the schema lets repeat is an array (one that cannot, never).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parser/stream.h"
#include "schema/schema.h"
#include "test_documents.h"
#include "transform/tree_pass.h"
#include "tree/text_value.h"
#include "xml/escape.h"
#include "xml/reader.h"

namespace cadenza {
namespace {

namespace fs = std::filesystem;
using tree::Tree;
using tree::Value;
using tree::ValueKind;

constexpr std::uint32_t kNone = UINT32_MAX;

std::uint32_t member(const Tree& t, std::uint32_t object, std::string_view key) {
  if (object == kNone) return kNone;
  const Value& v = t.at(object);
  if (v.kind == ValueKind::Object) {
    const auto& keys = t.keys(v);
    for (std::uint32_t k = 0; k < v.count; ++k) {
      if (keys[k] == key) return t.item(v, k);
    }
  } else if (v.kind == ValueKind::Map) {
    for (std::uint32_t k = 0; k < v.count; ++k) {
      if (t.text(t.at(t.item(v, 2 * k))) == key) return t.item(v, 2 * k + 1);
    }
  }
  return kNone;
}

// Whether value holds text as its type turns it: the text itself, or the boolean or number it
// is. Texts are compared trimmed, as the reader gives them.
bool holds(const Tree& t, std::uint32_t value, std::string_view text) {
  if (value == kNone) return false;
  const Value& v = t.at(value);
  switch (v.kind) {
    case ValueKind::Text: return t.text(v).find(text) != std::string_view::npos;
    case ValueKind::True: return tree::boolean_value(text) == true;
    case ValueKind::False: return tree::boolean_value(text) == false;
    case ValueKind::Number: return tree::decimal_value(text) == t.numbers[v.first];
    case ValueKind::Object: return holds(t, member(t, value, "#text"), text);
    default: return false;
  }
}

struct Open {
  std::uint32_t value;  // kNone: not followed (outside the schema, checked by its presence)
  std::uint16_t type;   // complex type, or kNoIndex for a plain-text element
  std::map<std::string, std::uint32_t, std::less<>> seen;  // occurrences of each child name
};

// Walks doc beside its tree; returns the faults found (empty when none).
std::vector<std::string> compare(const std::string& doc, const Tree& t, ErnVersion version) {
  const schema::Tables& tables = schema::tables(version);
  std::vector<std::string> faults;
  std::vector<Open> stack;
  std::string path;
  std::string scratch;
  auto fault = [&](const std::string& what) {
    if (faults.size() < 20) faults.push_back(path + ": " + what);
  };
  xml::Reader reader(doc);
  for (;;) {
    const xml::Event event = reader.next();
    if (event.kind == xml::EventKind::EndOfInput || event.kind == xml::EventKind::Error) break;
    if (event.kind == xml::EventKind::StartTag || event.kind == xml::EventKind::EmptyTag) {
      const std::string_view name = event.name();
      Open open{kNone, schema::kNoIndex, {}};
      if (stack.empty()) {
        open.value = t.root;
        open.type = schema::find_root(tables, name.substr(name.find(':') + 1));
      } else if (Open& parent = stack.back(); parent.value != kNone) {
        const std::uint32_t occurrence = parent.seen[std::string(name)]++;
        const schema::ElementDecl* decl =
            parent.type == schema::kNoIndex ? nullptr : schema::find_element(tables, parent.type, name);
        const std::uint32_t at = member(t, parent.value, name);
        if (decl == nullptr || (!decl->repeatable && occurrence > 0)) {
          // Outside the schema here: an entry of "#other" by that name.
          bool found = false;
          const std::uint32_t other = member(t, parent.value, "#other");
          for (std::uint32_t k = 0; other != kNone && k < t.at(other).count; ++k) {
            found |= member(t, t.item(t.at(other), k), "#name") != kNone &&
                     t.text(t.at(member(t, t.item(t.at(other), k), "#name"))) == name;
          }
          path += "/" + std::string(name);
          if (!found) fault("not in #other");
          path.resize(path.size() - name.size() - 1);
        } else if (at == kNone) {
          fault(std::string(name) + " missing");
        } else if (decl->repeatable != (t.at(at).kind == ValueKind::Array)) {
          fault(std::string(name) + (decl->repeatable ? " is not an array" : " is an array"));
        } else if (decl->pair_anchor == schema::kNoIndex) {
          open.value = decl->repeatable ? (occurrence < t.at(at).count ? t.item(t.at(at), occurrence) : kNone)
                                        : at;
          open.type = decl->shape == schema::Shape::Leaf ? schema::kNoIndex : decl->type;
          if (open.value == kNone) fault(std::string(name) + " occurrence missing");
        }
      }
      path += "/" + std::string(name);
      if (open.value != kNone && event.content.size() != event.name_length) {
        xml::AttributeIterator attributes(event);
        xml::Attribute a;
        while (attributes.next(a) == xml::AttributeIterator::Step::Attribute) {
          auto expanded = xml::expand_references(a.value, scratch);
          const std::string value(expanded ? expanded.value() : a.value);
          const bool declared = open.type != schema::kNoIndex &&
                                schema::find_attribute(tables, open.type, a.name) != nullptr;
          const std::uint32_t at = declared ? member(t, open.value, "@" + std::string(a.name))
                                            : member(t, member(t, open.value, "#attributes"), a.name);
          const std::string trimmed(value.substr(0, value.find_last_not_of(" \t\r\n") + 1));
          if (!holds(t, at, trimmed.substr(std::min(trimmed.size(), trimmed.find_first_not_of(" \t\r\n"))))) {
            fault("@" + std::string(a.name) + "=\"" + value + "\" not found");
          }
        }
      }
      if (event.kind == xml::EventKind::StartTag) {
        stack.push_back(std::move(open));
      } else {
        path.resize(path.rfind('/'));
      }
    } else if (event.kind == xml::EventKind::EndTag) {
      stack.pop_back();
      path.resize(path.rfind('/'));
    } else if (event.kind == xml::EventKind::Text || event.kind == xml::EventKind::CData) {
      if (stack.empty() || stack.back().value == kNone) continue;
      std::string_view text = event.content;
      if (event.kind == xml::EventKind::Text) {
        if (auto expanded = xml::expand_references(text, scratch)) text = expanded.value();
      }
      if (!holds(t, stack.back().value, text)) fault("text \"" + std::string(text) + "\" not found");
    }
  }
  return faults;
}

TEST(TreeCorpus, EveryTextAndAttributeIsInTheTreeAtItsPathOnBothPaths) {
  const fs::path root = fs::path(CADENZA_CORPUS_DIR) / "ern";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no ERN corpus at " << CADENZA_CORPUS_DIR;
  std::size_t checked = 0;
  for (const char* version : {"3.8.2", "4.2", "4.3"}) {
    for (const auto& entry : fs::directory_iterator(root / version)) {
      if (entry.path().extension() != ".xml") continue;
      const std::string doc = testing::read_file(entry.path().string());
      ParseConfig config;
      config.tree.build = true;
      auto parsed = parse_document(doc, config, SecurityLimits{});
      if (!parsed) continue;  // not parseable: no tree to check
      const ParseResult& result = parsed.value();
      ASSERT_TRUE(result.tree.has_value()) << entry.path();
      const std::vector<std::string> faults = compare(doc, *result.tree, result.message.version);
      EXPECT_TRUE(faults.empty()) << entry.path() << "\n" << ::testing::PrintToString(faults);
      // The single-pass path of large documents gives the same tree.
      config.mode = ParseMode::Stream;
      auto streamed = parse_document(doc, config, SecurityLimits{});
      ASSERT_TRUE(streamed.ok() && streamed.value().tree) << entry.path();
      EXPECT_EQ(tree::to_json(*streamed.value().tree), tree::to_json(*result.tree)) << entry.path();
      // So does a reading for the tree alone.
      auto alone = read_tree(doc, result.message.version, SecurityLimits{}, config.tree);
      ASSERT_TRUE(alone.ok() && alone.value()) << entry.path();
      EXPECT_EQ(tree::to_json(*alone.value()), tree::to_json(*result.tree)) << entry.path();
      ++checked;
    }
  }
  EXPECT_GT(checked, 40u);  // the corpus has 50 messages of these versions, a few unparseable
}

}  // namespace
}  // namespace cadenza
