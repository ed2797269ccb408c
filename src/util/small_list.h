#pragma once
// SmallList<T, N>: a vector that holds up to N elements inside itself. Most lists of an ERN
// record hold one element (a title, a display artist, its one role and name), so a record
// needs no heap block for them. Elements stay contiguous; moving a list whose elements are
// inline moves them one by one, so pointers into a list do not survive its move.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace cadenza {

template <class T, std::size_t N>
class SmallList {
  static_assert(N > 0);
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  SmallList() noexcept = default;
  // These delegate to the default constructor, so that the destructor frees what a failed
  // copy had built.
  SmallList(std::initializer_list<T> items) : SmallList() {
    reserve(items.size());
    for (const T& item : items) push_back(item);
  }
  SmallList(const SmallList& other) : SmallList() {
    reserve(other.size_);
    for (const T& item : other) push_back(item);
  }
  SmallList(SmallList&& other) noexcept { take(std::move(other)); }
  SmallList& operator=(const SmallList& other) {
    if (this != &other) {
      clear();
      reserve(other.size_);
      for (const T& item : other) push_back(item);
    }
    return *this;
  }
  SmallList& operator=(SmallList&& other) noexcept {
    if (this != &other) {
      release();
      take(std::move(other));
    }
    return *this;
  }
  SmallList& operator=(std::initializer_list<T> items) {
    clear();
    reserve(items.size());
    for (const T& item : items) push_back(item);
    return *this;
  }
  ~SmallList() { release(); }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return capacity_; }

  T* data() noexcept { return data_; }
  const T* data() const noexcept { return data_; }
  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return data_; }
  const_iterator cend() const noexcept { return data_ + size_; }

  T& operator[](size_type i) noexcept { return data_[i]; }
  const T& operator[](size_type i) const noexcept { return data_[i]; }
  T& at(size_type i) {
    if (i >= size_) throw std::out_of_range("SmallList::at");
    return data_[i];
  }
  const T& at(size_type i) const {
    if (i >= size_) throw std::out_of_range("SmallList::at");
    return data_[i];
  }
  T& front() noexcept { return data_[0]; }
  const T& front() const noexcept { return data_[0]; }
  T& back() noexcept { return data_[size_ - 1]; }
  const T& back() const noexcept { return data_[size_ - 1]; }

  void reserve(size_type wanted) {
    if (wanted > capacity_) grow(wanted);
  }

  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      // The new element may be built from one of ours: build it before the old ones move.
      T item(std::forward<Args>(args)...);
      grow(2 * size_type{size_} + 1);  // size_ == capacity_ here
      return *::new (static_cast<void*>(data_ + size_++)) T(std::move(item));
    }
    return *::new (static_cast<void*>(data_ + size_++)) T(std::forward<Args>(args)...);
  }
  void pop_back() noexcept { data_[--size_].~T(); }
  iterator insert(const_iterator at, T item) {
    const auto index = static_cast<size_type>(at - begin());
    emplace_back(std::move(item));
    std::rotate(begin() + index, end() - 1, end());
    return begin() + index;
  }

  // Removes the elements that pred holds for, keeping the order of the others.
  template <class Pred>
  void erase_if(Pred pred) {
    T* kept = std::remove_if(begin(), end(), pred);
    while (end() != kept) pop_back();
  }

  void clear() noexcept {
    std::destroy(begin(), end());
    size_ = 0;
  }

  friend bool operator==(const SmallList& a, const SmallList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  T* inline_slots() noexcept { return reinterpret_cast<T*>(inline_); }
  bool on_heap() const noexcept { return capacity_ > N; }

  void grow(size_type wanted) {
    if (wanted > UINT32_MAX) throw std::length_error("SmallList");
    T* bigger = std::allocator<T>{}.allocate(wanted);
    std::uninitialized_move(begin(), end(), bigger);
    std::destroy(begin(), end());
    if (on_heap()) std::allocator<T>{}.deallocate(data_, capacity_);
    data_ = bigger;
    capacity_ = static_cast<std::uint32_t>(wanted);
  }

  // Destroys the elements and frees a heap block; the list is left empty, on its inline slots.
  void release() noexcept {
    clear();
    if (on_heap()) std::allocator<T>{}.deallocate(data_, capacity_);
    data_ = inline_slots();
    capacity_ = N;
  }

  // Takes other's elements into an empty list with inline storage; other is left empty.
  void take(SmallList&& other) noexcept {
    if (other.on_heap()) {
      data_ = other.data_;
      capacity_ = other.capacity_;
      size_ = other.size_;
      other.data_ = other.inline_slots();
      other.capacity_ = N;
      other.size_ = 0;
      return;
    }
    std::uninitialized_move(other.begin(), other.end(), data_);
    size_ = other.size_;
    other.clear();
  }

  T* data_ = inline_slots();
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;
  alignas(T) unsigned char inline_[N * sizeof(T)];
};

}  // namespace cadenza
