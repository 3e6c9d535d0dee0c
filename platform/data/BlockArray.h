#pragma once

#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/data/BlockPool.h"

namespace vcl {

// A growable array of plain values in 1 MiB blocks taken from the block pool:
// growing never moves a value, and the blocks of a packet that is gone serve
// the next one. Shrink gives back blocks left unused and may trim the last
// block to the values it holds.
template <typename T>
class BlockArray {
  static_assert(std::is_trivially_copyable_v<T>);
  static_assert(kPacketBlockSize % sizeof(T) == 0);

 public:
  static constexpr std::size_t kPerBlock = kPacketBlockSize / sizeof(T);

  BlockArray() = default;
  ~BlockArray() { Release(); }
  BlockArray(const BlockArray&) = delete;
  BlockArray& operator=(const BlockArray&) = delete;
  BlockArray(BlockArray&& other) noexcept { Take(other); }
  BlockArray& operator=(BlockArray&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }

  std::size_t size() const { return size_; }
  const T& operator[](std::size_t index) const {
    return blocks_[index / kPerBlock][index % kPerBlock];
  }

  void Reserve(std::size_t count) {
    while (blocks_.size() * kPerBlock < count) AddBlock();
  }

  void Push(const T& value) {
    if (next_ == blockEnd_) NextBlock();
    *next_++ = value;
    ++size_;
  }

  // Bytes the last block in use has beyond the values.
  std::size_t SpareInLastBlock() const {
    const std::size_t inLast = size_ % kPerBlock;
    return inLast == 0 ? 0 : (kPerBlock - inLast) * sizeof(T);
  }

  // Ends the filling: no value is pushed after it.
  void Shrink(bool trimLastBlock) {
    next_ = blockEnd_ = nullptr;
    const std::size_t used = (size_ + kPerBlock - 1) / kPerBlock;
    for (std::size_t i = used; i < blocks_.size(); ++i) ReturnPacketBlock(Bytes(blocks_[i]));
    blocks_.resize(used);
    blocks_.shrink_to_fit();
    const std::size_t inLast = size_ - (used == 0 ? 0 : (used - 1) * kPerBlock);
    if (used == 0 || inLast == kPerBlock || !trimLastBlock) return;
    // realloc normally trims in place; the block then no longer goes back to the pool.
    if (void* trimmed = std::realloc(blocks_.back(), inLast * sizeof(T))) {
      blocks_.back() = static_cast<T*>(trimmed);
      lastTrimmedTo_ = inLast;
    }
  }

  std::size_t AllocatedBytes() const {
    std::size_t bytes = blocks_.capacity() * sizeof(T*) + blocks_.size() * kPacketBlockSize;
    if (lastTrimmedTo_ != 0) bytes -= (kPerBlock - lastTrimmedTo_) * sizeof(T);
    return bytes;
  }

 private:
  static char* Bytes(T* block) { return reinterpret_cast<char*>(block); }

  void AddBlock() {
    blocks_.reserve(blocks_.size() + 1);  // so that push_back cannot throw with a block in hand
    blocks_.push_back(reinterpret_cast<T*>(TakePacketBlock()));
  }

  // Points next_ at the slot of value size_, taking a block when none is left.
  void NextBlock() {
    if (size_ == blocks_.size() * kPerBlock) AddBlock();
    next_ = blocks_[size_ / kPerBlock] + size_ % kPerBlock;
    blockEnd_ = blocks_[size_ / kPerBlock] + kPerBlock;
  }

  void Release() {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const bool trimmed = lastTrimmedTo_ != 0 && i + 1 == blocks_.size();
      if (trimmed) {
        std::free(blocks_[i]);
      } else {
        ReturnPacketBlock(Bytes(blocks_[i]));
      }
    }
    blocks_.clear();
  }

  void Take(BlockArray& other) {
    blocks_ = std::move(other.blocks_);
    size_ = std::exchange(other.size_, 0);
    next_ = std::exchange(other.next_, nullptr);
    blockEnd_ = std::exchange(other.blockEnd_, nullptr);
    lastTrimmedTo_ = std::exchange(other.lastTrimmedTo_, 0);
    other.blocks_.clear();
  }

  std::vector<T*> blocks_;
  std::size_t size_ = 0;
  T* next_ = nullptr;      // slot of the next value, in the block it falls in
  T* blockEnd_ = nullptr;  // end of that block; next_ == blockEnd_ when it is full or absent
  std::size_t lastTrimmedTo_ = 0;  // values the trimmed last block holds; 0 when untrimmed
};

}  // namespace vcl
