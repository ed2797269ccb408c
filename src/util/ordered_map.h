#pragma once
// A string-keyed map that iterates in order of first insertion.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace cadenza {

template <class V>
class InsertionOrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  // Room for n entries without moving the ones already held.
  void reserve(std::size_t n) {
    entries_.reserve(n);
    index_.reserve(n);
  }

  // A new key goes to the end; an existing key keeps its position and takes the new value.
  void insert_or_assign(std::string key, V value) {
    auto found = index_.find(key);
    if (found != index_.end()) {
      entries_[found->second].second = std::move(value);
      return;
    }
    index_.emplace(key, entries_.size());
    entries_.emplace_back(std::move(key), std::move(value));
  }

  const V* find(std::string_view key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &entries_[found->second].second;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }

  bool operator==(const InsertionOrderedMap& other) const { return entries_ == other.entries_; }

 private:
  // Lets find() look a view up without making a string of it.
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };

  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>> index_;
};

}  // namespace cadenza
