// JsonValue objects of the Node binding: key order and replacement. Header-only, plain C++.
#include "../../bindings/node/src/json_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cadenza::node {
namespace {

std::vector<std::string> keys(const JsonObject& o) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < o.size(); ++i) out.push_back(o.key(i));
  return out;
}

TEST(JsonObject, KeysInAscendingByteOrderWhateverTheInsertionOrder) {
  JsonObject o;
  // "\xC3\xA9" (é) sorts after every ASCII key: bytes compare unsigned.
  for (const char* k : {"R2", "\xC3\xA9", "R10", "A1", "a", "", "R1"}) o.insert(k, JsonValue(std::string(k)));
  EXPECT_EQ(keys(o), (std::vector<std::string>{"", "A1", "R1", "R10", "R2", "a", "\xC3\xA9"}));
  for (std::size_t i = 0; i < o.size(); ++i) {
    EXPECT_EQ(std::get<std::string>(o.value(i).get()), o.key(i)) << "values move with their keys";
  }
}

TEST(JsonObject, AnExistingKeyTakesTheNewValueInPlace) {
  JsonObject o;
  o.insert("b", JsonValue(std::int64_t{1}));
  o.insert("a", JsonValue(std::int64_t{2}));
  o.insert("c", JsonValue(std::int64_t{3}));
  o.insert("a", JsonValue(nullptr));  // in the middle
  o.insert("c", JsonValue(true));     // at the end
  EXPECT_EQ(keys(o), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(o.value(0).get()));
  EXPECT_EQ(std::get<std::int64_t>(o.value(1).get()), 1);
  EXPECT_TRUE(std::get<bool>(o.value(2).get()));
}

}  // namespace
}  // namespace cadenza::node
