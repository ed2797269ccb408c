#pragma once
// JsonValue: a dynamic JSON-like value whose objects keep their keys in ascending byte order.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace cadenza::node {

class JsonValue;

// Members sorted by key in ascending byte order (std::string compares as unsigned char).
class JsonObject {
 public:
  using Member = std::pair<std::string, JsonValue>;

  // An existing key takes the new value. Keys arriving in ascending order are appended in
  // constant time; others are placed by binary search.
  void insert(std::string key, JsonValue value);
  void reserve(std::size_t n) { members_.reserve(n); }

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  auto begin() const { return members_.begin(); }
  auto end() const { return members_.end(); }
  const JsonValue* find(const std::string& key) const;

 private:
  std::vector<Member> members_;
};

using JsonArray = std::vector<JsonValue>;

class JsonValue {
 public:
  using Variant = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, JsonArray,
                               JsonObject>;

  JsonValue() : value_(nullptr) {}
  JsonValue(std::nullptr_t) : value_(nullptr) {}  // NOLINT(implicit)
  JsonValue(bool b) : value_(b) {}                // NOLINT(implicit)
  JsonValue(std::int64_t i) : value_(i) {}        // NOLINT(implicit)
  JsonValue(double d) : value_(d) {}              // NOLINT(implicit)
  JsonValue(std::string s) : value_(std::move(s)) {}  // NOLINT(implicit)
  JsonValue(JsonArray a) : value_(std::move(a)) {}    // NOLINT(implicit)
  JsonValue(JsonObject o) : value_(std::move(o)) {}   // NOLINT(implicit)

  const Variant& get() const { return value_; }
  Variant& get() { return value_; }

 private:
  Variant value_;
};

inline const JsonValue* JsonObject::find(const std::string& key) const {
  auto at = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, const std::string& k) { return m.first < k; });
  return at != members_.end() && at->first == key ? &at->second : nullptr;
}

inline void JsonObject::insert(std::string key, JsonValue value) {
  if (members_.empty() || members_.back().first < key) {
    members_.emplace_back(std::move(key), std::move(value));
    return;
  }
  auto at = std::lower_bound(members_.begin(), members_.end(), key,
                             [](const Member& m, const std::string& k) { return m.first < k; });
  if (at != members_.end() && at->first == key) {
    at->second = std::move(value);
  } else {
    members_.emplace(at, std::move(key), std::move(value));
  }
}

}  // namespace cadenza::node
