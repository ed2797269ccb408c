#pragma once
// A string-keyed map that iterates in order of first insertion.

#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "util/position_index.h"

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

  // The value to fill in for key, built in place: a new key's default value at the end, or an
  // existing key's value reset to the default (it keeps its position).
  V& assign_default(std::string key) {
    const std::size_t found = index_.find_or_insert(key, entries_.size(), key_at());
    if (found != PositionIndex::kNone) {
      entries_[found].second = V{};
      return entries_[found].second;
    }
    return entries_
        .emplace_back(std::piecewise_construct, std::forward_as_tuple(std::move(key)),
                      std::forward_as_tuple())
        .second;
  }

  const V* find(std::string_view key) const {
    const std::size_t found = index_.find(key, key_at());
    return found == PositionIndex::kNone ? nullptr : &entries_[found].second;
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // Hands the entries over, in insertion order, and leaves the map empty.
  std::vector<Entry> take_entries() {
    std::vector<Entry> taken = std::move(entries_);
    *this = InsertionOrderedMap();
    return taken;
  }

  bool operator==(const InsertionOrderedMap& other) const { return entries_ == other.entries_; }

 private:
  struct KeyAt {
    const std::vector<Entry>& entries;
    const std::string& operator()(std::size_t i) const { return entries[i].first; }
  };
  KeyAt key_at() const { return KeyAt{entries_}; }

  std::vector<Entry> entries_;
  PositionIndex index_;  // positions in entries_
};

}  // namespace cadenza
