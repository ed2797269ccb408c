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

// Members sorted by key in ascending byte order (std::string compares as unsigned char). Keys
// and values sit in two parallel lists: a list may hold the still incomplete JsonValue.
class JsonObject {
 public:
  // An existing key takes the new value. Keys arriving in ascending order are appended in
  // constant time; others are placed by binary search.
  void insert(std::string key, JsonValue value);
  void reserve(std::size_t n);

  std::size_t size() const { return keys_.size(); }
  bool empty() const { return keys_.empty(); }
  const std::string& key(std::size_t i) const { return keys_[i]; }
  const JsonValue& value(std::size_t i) const;

 private:
  std::vector<std::string> keys_;
  std::vector<JsonValue> values_;
};

using JsonArray = std::vector<JsonValue>;

class JsonValue {
 public:
  using Variant = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, JsonArray,
                               JsonObject>;

  JsonValue() : value_(nullptr) {}
  JsonValue(std::nullptr_t) : value_(nullptr) {}      // NOLINT(implicit)
  JsonValue(bool b) : value_(b) {}                    // NOLINT(implicit)
  JsonValue(std::int64_t i) : value_(i) {}            // NOLINT(implicit)
  JsonValue(double d) : value_(d) {}                  // NOLINT(implicit)
  JsonValue(std::string s) : value_(std::move(s)) {}  // NOLINT(implicit)
  JsonValue(JsonArray a) : value_(std::move(a)) {}    // NOLINT(implicit)
  JsonValue(JsonObject o) : value_(std::move(o)) {}   // NOLINT(implicit)

  const Variant& get() const { return value_; }
  Variant& get() { return value_; }

 private:
  Variant value_;
};

inline void JsonObject::reserve(std::size_t n) {
  keys_.reserve(n);
  values_.reserve(n);
}

inline const JsonValue& JsonObject::value(std::size_t i) const { return values_[i]; }

inline void JsonObject::insert(std::string key, JsonValue value) {
  if (keys_.empty() || keys_.back() < key) {
    keys_.push_back(std::move(key));
    values_.push_back(std::move(value));
    return;
  }
  auto at = std::lower_bound(keys_.begin(), keys_.end(), key);
  auto index = at - keys_.begin();
  if (at != keys_.end() && *at == key) {
    values_[index] = std::move(value);
    return;
  }
  keys_.insert(at, std::move(key));
  values_.insert(values_.begin() + index, std::move(value));
}

}  // namespace cadenza::node
