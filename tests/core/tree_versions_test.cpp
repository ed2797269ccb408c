// DDEX's own samples exist in 4.2 and 4.3 with the same content: their trees differ only where
// the two schemas do (an element or attribute declared in one version only, or declared with
// another shape), never where both versions declare the same thing. Reads the shared corpus
// (CADENZA_CORPUS_DIR); skips when it is absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "parser/stream.h"
#include "schema/schema.h"
#include "test_documents.h"
#include "tree/tree.h"

namespace cadenza {
namespace {

namespace fs = std::filesystem;
using tree::Tree;
using tree::Value;
using tree::ValueKind;

// Holds references only, so the parse results and the tables must outlive it. A type index has
// meaning only with the tables of the same side.
struct Side {
  const Tree& tree;
  const schema::Tables& tables;
};

// Expects an object, where key k names item k. Returns UINT32_MAX when the key is absent, which
// callers must test before using the result as an index.
std::uint32_t member(const Tree& t, const Value& object, std::string_view key) {
  const auto& keys = t.keys(object);
  for (std::uint32_t k = 0; k < object.count; ++k) {
    if (keys[k] == key) return t.item(object, k);
  }
  return UINT32_MAX;
}

bool same_value(const Tree& a, std::uint32_t x, const Tree& b, std::uint32_t y) {
  const Value& u = a.at(x);
  const Value& v = b.at(y);
  // Values of different kinds are never equal. Counts are skipped for texts and numbers, which are
  // compared by content below; for containers they must agree before the items are read in step.
  if (u.kind != v.kind || (u.kind != ValueKind::Text && u.kind != ValueKind::Number && u.count != v.count)) {
    return false;
  }
  switch (u.kind) {
    case ValueKind::Text: return a.text(u) == b.text(v);
    case ValueKind::Number: return a.numbers[u.first] == b.numbers[v.first];
    case ValueKind::Object:
      // Keys must match in order too, since the items are then compared by position.
      if (a.keys(u) != b.keys(v)) return false;
      [[fallthrough]];
    case ValueKind::Array:
    case ValueKind::Map:
      // A map stores key and value as separate items, so 3 pairs mean 6 items to visit.
      for (std::uint32_t k = 0; k < (u.kind == ValueKind::Map ? 2 * u.count : u.count); ++k) {
        if (!same_value(a, a.item(u, k), b, b.item(v, k))) return false;
      }
      return true;
    default: return true;
  }
}

schema::ValueKind text_kind(const schema::Tables& t, std::uint16_t simple) {
  return t.simple_types[simple].value_kind;
}

// Compares objects x (type tx of a) and y (type ty of b); differences go to faults.
void compare(const Side& a, std::uint32_t x, std::uint16_t tx, const Side& b, std::uint32_t y,
             std::uint16_t ty, const std::string& path, std::vector<std::string>& faults) {
  const Value& u = a.tree.at(x);
  const Value& v = b.tree.at(y);
  // Plain values end the recursion here. An object facing a text also comes this way and is
  // reported, because the kinds differ.
  if (u.kind != ValueKind::Object || v.kind != ValueKind::Object) {
    if (!same_value(a.tree, x, b.tree, y)) faults.push_back(path + ": values differ");
    return;
  }
  // Takes the union of both key sets, so that a key found only in b is looked at as well.
  std::vector<std::string> keys(a.tree.keys(u).begin(), a.tree.keys(u).end());
  for (const std::string& key : b.tree.keys(v)) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  }
  for (const std::string& key : keys) {
    if (key == "#attributes" && path.empty()) continue;  // the namespace URIs name the version
    const std::uint32_t ka = member(a.tree, u, key);
    const std::uint32_t kb = member(b.tree, v, key);
    const std::string here = path + "/" + key;
    // Keys with "#" are not looked up in the schema, so they must be in both trees and equal.
    if (key[0] == '#') {
      if (ka == UINT32_MAX || kb == UINT32_MAX || !same_value(a.tree, ka, b.tree, kb)) {
        faults.push_back(here + ": differs");
      }
      continue;
    }
    if (key[0] == '@') {
      const auto* da = schema::find_attribute(a.tables, tx, key.substr(1));
      const auto* db = schema::find_attribute(b.tables, ty, key.substr(1));
      // Simple type indexes belong to each version's own tables, so the kinds of value are
      // compared, not the indexes.
      const bool same = da && db && text_kind(a.tables, da->type) == text_kind(b.tables, db->type);
      if (same && (ka == UINT32_MAX || kb == UINT32_MAX || !same_value(a.tree, ka, b.tree, kb))) {
        faults.push_back(here + ": differs though both schemas declare it alike");
      }
      continue;
    }
    const schema::ElementDecl* da = schema::find_element(a.tables, tx, key);
    const schema::ElementDecl* db = schema::find_element(b.tables, ty, key);
    // For a non-leaf the types themselves are not compared here; differences inside it come up in
    // the recursive call.
    const bool same = da && db && da->repeatable == db->repeatable && da->shape == db->shape &&
                      (da->shape != schema::Shape::Leaf ||
                       text_kind(a.tables, da->type) == text_kind(b.tables, db->type));
    if (!same) continue;  // the schemas differ here
    if (ka == UINT32_MAX || kb == UINT32_MAX) {
      faults.push_back(here + ": in one tree only though both schemas declare it alike");
      continue;
    }
    // The type of a leaf is an index into simple_types, so it must not be passed on as a complex
    // type.
    const std::uint16_t ca = da->shape == schema::Shape::Leaf ? schema::kNoIndex : da->type;
    const std::uint16_t cb = db->shape == schema::Shape::Leaf ? schema::kNoIndex : db->type;
    if (da->repeatable) {
      const Value& la = a.tree.at(ka);
      const Value& lb = b.tree.at(kb);
      // Items are paired by position, so arrays of unequal length are reported once instead of
      // reading past the shorter one.
      if (la.count != lb.count) {
        faults.push_back(here + ": lengths differ");
        continue;
      }
      for (std::uint32_t k = 0; k < la.count; ++k) {
        compare(a, a.tree.item(la, k), ca, b, b.tree.item(lb, k), cb, here + "[" + std::to_string(k) + "]",
                faults);
      }
    } else {
      compare(a, ka, ca, b, kb, cb, here, faults);
    }
  }
}

TEST(TreeVersions, SamplesIn42And43DifferOnlyWhereTheSchemasDo) {
  const fs::path root = fs::path(CADENZA_CORPUS_DIR) / "ern";
  if (!fs::is_directory(root)) GTEST_SKIP() << "no ERN corpus at " << CADENZA_CORPUS_DIR;
  std::size_t pairs = 0;
  for (const auto& entry : fs::directory_iterator(root / "4.2")) {
    const fs::path other = root / "4.3" / entry.path().filename();
    if (!entry.path().filename().string().starts_with("ddex-") || !fs::exists(other)) continue;
    ParseConfig config;
    config.tree.build = true;
    const std::string doc42 = testing::read_file(entry.path().string());
    const std::string doc43 = testing::read_file(other.string());
    auto r42 = parse_document(doc42, config, SecurityLimits{});
    auto r43 = parse_document(doc43, config, SecurityLimits{});
    ASSERT_TRUE(r42.ok() && r43.ok()) << entry.path();
    const Side a{*r42.value().tree, schema::tables(ErnVersion::V4_2)};
    const Side b{*r43.value().tree, schema::tables(ErnVersion::V4_3)};
    std::vector<std::string> faults;
    compare(a, a.tree.root, schema::find_root(a.tables, "NewReleaseMessage"), b, b.tree.root,
            schema::find_root(b.tables, "NewReleaseMessage"), "", faults);
    // The one place where DDEX's two samples differ in content, not in schema.
    const std::vector<std::string> expected =
        entry.path().filename() == "ddex-7-longform-musical-work-video.xml"
            ? std::vector<std::string>{"/ResourceList/Video[0]/Type/#text: differs"}
            : std::vector<std::string>{};
    // The whole list is compared, so the known difference must still turn up. Its path shows the
    // route taken: ResourceList, item 0 of Video, Type, then the branch for "#" keys, where
    // "#text" differs.
    EXPECT_EQ(faults, expected) << entry.path().filename();
    ++pairs;
  }
  // Fails when the 4.2 directory exists but no file pairs up, as the loop would otherwise pass
  // without comparing anything.
  EXPECT_GT(pairs, 0u);
}

}  // namespace
}  // namespace cadenza
