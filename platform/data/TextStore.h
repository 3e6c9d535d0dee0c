#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/data/DataExport.h"
#include "platform/data/PacketBlocks.h"

namespace vcl {

// Text bytes, cell after cell, addressed by 32-bit end offsets. The bytes
// live in a small heap buffer at first, then in mapped blocks of
// kPacketBlockSize that are never moved, so filling the store copies each
// value once; a cell never straddles two blocks (it starts the next block
// instead, and one longer than a block gets a block of its own), which lets a
// reader find a cell's start from the end of the cell before it.
class PLATFORM_DATA_EXPORT TextStore {
 public:
  static constexpr unsigned kBlockBits = 21;
  static constexpr std::uint64_t kBlockSize = std::uint64_t{1} << kBlockBits;
  static_assert(kBlockSize == kPacketBlockSize);

  TextStore() = default;
  ~TextStore();
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  TextStore(TextStore&& other) noexcept;
  TextStore& operator=(TextStore&& other) noexcept;

  // Appends a cell and answers its end offset. Throws EDatabaseError once a
  // column would pass 4 GiB. A cell that fits the last block is copied here;
  // an empty one (whose size minus one wraps) and one that needs a new block
  // take the out-of-line path.
  std::uint32_t Append(std::string_view text) {
    if (text.size() - 1 >= blockEnd_ - end_) return AppendElsewhere(text);
    std::memcpy(tail_, text.data(), text.size());
    tail_ += text.size();
    end_ += static_cast<std::uint32_t>(text.size());
    valueBytes_ += text.size();
    return end_;
  }
  // End offset of the last cell; an empty or null cell ends where it begins.
  std::uint32_t End() const { return end_; }

  // The cell that ends at `end`, after the cell ending at `previousEnd`.
  std::string_view Cell(std::uint32_t previousEnd, std::uint32_t end) const {
    if (end == previousEnd) return {};
    std::uint64_t begin = previousEnd;
    if (((end - 1U) >> kBlockBits) != (previousEnd >> kBlockBits)) {
      begin = (begin + kBlockSize - 1) >> kBlockBits << kBlockBits;  // it opened a new block
    }
    return {slots_[begin >> kBlockBits] + (begin & (kBlockSize - 1)),
            static_cast<std::size_t>(end - begin)};
  }

  std::size_t ValueBytes() const { return valueBytes_; }
  std::size_t AllocatedBytes() const;
  // Gives back the unused tail of the last block; the store is then no
  // longer appended to.
  void Shrink();

 private:
  struct Block {
    char* data;
    std::size_t size;
    std::uint64_t begin;  // offset of its first byte
    bool mapped;          // from MapPacketBlock; else the first block, from malloc
  };
  std::uint32_t AppendElsewhere(std::string_view text);
  // Makes the first block, still on the heap, hold at least `needed` bytes.
  void GrowFirst(std::uint64_t needed);
  void AddBlock(std::uint64_t begin, std::uint64_t size);
  void Release();

  std::vector<Block> blocks_;
  std::vector<char*> slots_;  // start of each block's worth of offsets; a long block fills several
  std::uint64_t blockEnd_ = 0;  // offset where the last block ends
  std::uint32_t end_ = 0;
  char* tail_ = nullptr;  // where the byte at end_ goes, within the last block
  std::size_t valueBytes_ = 0;
};

}  // namespace vcl
