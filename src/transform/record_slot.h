#pragma once
// Where a reader builds its record: in a new last element of the caller's list when it is
// given one, so that the finished record needs no move into that list, else in storage of its
// own, handed over to be moved from.

#include <vector>

namespace cadenza {

template <class Record>
class RecordSlot {
 public:
  RecordSlot() = default;
  // It may point into itself: not to be copied or moved.
  RecordSlot(const RecordSlot&) = delete;
  RecordSlot& operator=(const RecordSlot&) = delete;

  // A default record to fill: list's new last element, or the own record reset.
  Record& begin(std::vector<Record>* list) {
    if (list != nullptr) {
      current_ = &list->emplace_back();
    } else {
      own_ = Record{};
      current_ = &own_;
    }
    return *current_;
  }

  Record& operator*() { return *current_; }
  Record* operator->() { return current_; }

 private:
  Record own_;
  Record* current_ = &own_;
};

}  // namespace cadenza
