/*
 * Holds values in one block it owns, so a buffer can be moved but not copied. Push and AppendZeros
 * get room from Grow, while Reserve and Shrink hand Reallocate an exact count. A reallocation may
 * move the block, so earlier pointers and references into it do not survive one. Indexing is
 * unchecked.
 */
#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace vcl {

// A growable array of plain values in one malloc block, for a packet's small
// arrays (booleans, null bits); Shrink trims it to its size.
template <typename T>
class PodBuffer {
  // realloc moves the values as raw bytes, without running constructors.
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  PodBuffer() = default;
  ~PodBuffer() { std::free(data_); }
  PodBuffer(const PodBuffer&) = delete;
  PodBuffer& operator=(const PodBuffer&) = delete;
  PodBuffer(PodBuffer&& other) noexcept
      : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
    // Leaves the source empty, so its destructor does not free the block a second time.
    other.data_ = nullptr;
    other.size_ = other.capacity_ = 0;
  }
  PodBuffer& operator=(PodBuffer&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = other.data_;
      size_ = other.size_;
      capacity_ = other.capacity_;
      other.data_ = nullptr;
      other.size_ = other.capacity_ = 0;
    }
    return *this;
  }

  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  const T& operator[](std::size_t index) const { return data_[index]; }
  T& operator[](std::size_t index) { return data_[index]; }

  void Reserve(std::size_t count) {
    if (count > capacity_) Reallocate(count);
  }

  void Push(const T& value) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = value;
  }

  // Appends `count` zero values.
  void AppendZeros(std::size_t count) {
    if (size_ + count > capacity_) Grow(size_ + count);
    std::memset(static_cast<void*>(data_ + size_), 0, count * sizeof(T));
    size_ += count;
  }

  void Shrink() {
    if (capacity_ > size_) Reallocate(size_);
  }

 private:
  void Grow(std::size_t needed) {
    // Grows by half, 16, 24, 36, 54, which keeps repeated Push calls cheap; a larger request gets
    // exactly what it needs.
    std::size_t next = capacity_ < 16 ? 16 : capacity_ + capacity_ / 2;
    Reallocate(next < needed ? needed : next);
  }

  void Reallocate(std::size_t count) {
    if (count == 0) {
      std::free(data_);
      data_ = nullptr;
      capacity_ = 0;
      return;
    }
    void* block = std::realloc(data_, count * sizeof(T));
    // A failed realloc leaves the old block in place, so throwing before data_ changes keeps the
    // contents intact.
    if (block == nullptr) throw std::bad_alloc();
    data_ = static_cast<T*>(block);
    capacity_ = count;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace vcl
