#pragma once
// Box<T>: an optional T held on the heap, with value semantics (deep copy, comparison by value).
// Records keep their secondary facts in one, so that a record stays small in the lists that hold
// thousands of them, whatever the facts weigh.

#include <memory>
#include <utility>

namespace cadenza {

template <class T>
class Box {
 public:
  Box() = default;
  Box(const Box& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& other) {
    if (this != &other) value_ = other.value_ ? std::make_unique<T>(*other.value_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;

  // The value, or nullptr when there is none.
  const T* get() const { return value_.get(); }
  T* get() { return value_.get(); }
  // The value, made (default) when there is none.
  T& make() {
    if (!value_) value_ = std::make_unique<T>();
    return *value_;
  }
  // Empties the box.
  void reset() { value_.reset(); }
  // An empty box equals a box of a default T.
  bool operator==(const Box& other) const {
    if (value_ && other.value_) return *value_ == *other.value_;
    if (!value_ && !other.value_) return true;
    return (value_ ? *value_ : *other.value_) == T{};
  }

 private:
  std::unique_ptr<T> value_;
};

}  // namespace cadenza
