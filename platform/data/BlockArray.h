#pragma once

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/data/PacketBlocks.h"

namespace vcl {

// A growable array of plain values: a small heap buffer at first, then
// blocks mapped from the system (PacketBlocks.h). Value i lies in block
// i / kPerBlock, so growing never moves a value once blocks are mapped.
// Shrink ends the filling and gives back what the values do not use.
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
    return blocks_[index / kPerBlock].data[index % kPerBlock];
  }

  // Room for `count` values without growing again.
  void Reserve(std::size_t count) {
    if (count * sizeof(T) <= kSmallBlockLimit) {
      if (blocks_.empty() || (!blocks_[0].mapped && blocks_[0].bytes < count * sizeof(T))) {
        ResizeSmall(count * sizeof(T));
      }
    } else {
      if (!blocks_.empty() && !blocks_[0].mapped) MapFirst();
      while (blocks_.size() * kPerBlock < count) MapBlock();
    }
    PointAtNext();
  }

  void Push(const T& value) {
    if (next_ == blockEnd_) Grow();
    // Grow always leaves room, which the analyser cannot follow.
    *next_++ = value;  // NOLINT(clang-analyzer-core.NullDereference)
    ++size_;
  }

  // Ends the filling: no value is pushed after it.
  void Shrink() {
    next_ = blockEnd_ = nullptr;
    const std::size_t used =
        size_ == 0 ? 0 : (blocks_[0].mapped ? (size_ + kPerBlock - 1) / kPerBlock : 1);
    for (std::size_t i = used; i < blocks_.size(); ++i) Free(blocks_[i]);
    blocks_.resize(used);
    blocks_.shrink_to_fit();
    if (used == 0) return;
    Block& last = blocks_.back();
    const std::size_t bytes = (size_ - (used - 1) * kPerBlock) * sizeof(T);
    if (last.mapped) {
      last.bytes = TrimPacketBlock(reinterpret_cast<char*>(last.data), last.bytes, bytes);
    } else if (bytes < last.bytes) {
      if (void* trimmed = std::realloc(last.data, bytes)) {
        last.data = static_cast<T*>(trimmed);
        last.bytes = bytes;
      }
    }
  }

  std::size_t AllocatedBytes() const {
    std::size_t bytes = blocks_.capacity() * sizeof(Block);
    for (const Block& block : blocks_) bytes += block.bytes;
    return bytes;
  }

 private:
  struct Block {
    T* data;
    std::size_t bytes;
    bool mapped;  // from MapPacketBlock; else from malloc
  };

  static void Free(const Block& block) {
    if (block.mapped) {
      UnmapPacketBlock(reinterpret_cast<char*>(block.data), block.bytes);
    } else {
      std::free(block.data);
    }
  }

  void Grow() {
    PointAtNext();
    if (next_ != nullptr) return;  // a reserved block is there
    if (blocks_.empty()) {
      ResizeSmall(std::size_t{1} << 10);
    } else if (!blocks_[0].mapped) {
      const std::size_t doubled = 2 * blocks_[0].bytes;
      if (doubled <= kSmallBlockLimit) {
        ResizeSmall(doubled);
      } else {
        MapFirst();
      }
    } else {
      MapBlock();
    }
    PointAtNext();
  }

  // The first block, still on the heap, made `bytes` large.
  void ResizeSmall(std::size_t bytes) {
    if (bytes < sizeof(T)) bytes = sizeof(T);
    T* old = blocks_.empty() ? nullptr : blocks_[0].data;
    void* grown = std::realloc(old, bytes);
    if (grown == nullptr) throw std::bad_alloc();
    if (blocks_.empty()) {
      blocks_.push_back({static_cast<T*>(grown), bytes, false});
    } else {
      blocks_[0].data = static_cast<T*>(grown);
      blocks_[0].bytes = bytes;
    }
  }

  // The first block moved from the heap into a mapped block.
  void MapFirst() {
    char* block = MapPacketBlock(kPacketBlockSize);
    std::memcpy(block, blocks_[0].data, size_ * sizeof(T));
    std::free(blocks_[0].data);
    blocks_[0] = {reinterpret_cast<T*>(block), kPacketBlockSize, true};
  }

  void MapBlock() {
    blocks_.reserve(blocks_.size() + 1);  // so that push_back cannot throw with a block in hand
    blocks_.push_back(
        {reinterpret_cast<T*>(MapPacketBlock(kPacketBlockSize)), kPacketBlockSize, true});
  }

  // Points next_ at the slot of value size_ and blockEnd_ at the end of its block.
  void PointAtNext() {
    const std::size_t block = size_ / kPerBlock;
    if (block >= blocks_.size()) {
      next_ = blockEnd_ = nullptr;
      return;
    }
    const Block& b = blocks_[block];
    next_ = b.data + size_ % kPerBlock;
    blockEnd_ = b.data + b.bytes / sizeof(T);
    if (next_ >= blockEnd_) next_ = blockEnd_ = nullptr;
  }

  void Release() {
    for (const Block& block : blocks_) Free(block);
    blocks_.clear();
  }

  void Take(BlockArray& other) {
    blocks_ = std::move(other.blocks_);
    size_ = std::exchange(other.size_, 0);
    next_ = std::exchange(other.next_, nullptr);
    blockEnd_ = std::exchange(other.blockEnd_, nullptr);
    other.blocks_.clear();
  }

  std::vector<Block> blocks_;
  std::size_t size_ = 0;
  T* next_ = nullptr;      // slot of the next value, in the block it falls in
  T* blockEnd_ = nullptr;  // end of that block; next_ == blockEnd_ when it is full or absent
};

}  // namespace vcl
