/*
 * Keeps the text cells of a column end to end and hands out 32-bit end offsets for them. A text
 * that does not fit the last block arrives in AppendElsewhere, which enlarges the small heap block
 * or opens a mapped block at the next 2 MiB boundary. Offsets are therefore logical: slots_
 * translates them to addresses, and the gaps skipped at block ends count in end_ but not in
 * valueBytes_. Shrink comes last, after the final append.
 */
#include "platform/data/TextStore.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/data/Errors.h"

namespace vcl {

TextStore::~TextStore() { Release(); }

TextStore::TextStore(TextStore&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      slots_(std::move(other.slots_)),
      blockEnd_(other.blockEnd_),
      end_(other.end_),
      tail_(other.tail_),
      valueBytes_(other.valueBytes_) {
  other.blocks_.clear();
  other.slots_.clear();
  // With both offsets at zero the emptied store has no room left, so its next append starts a
  // fresh first block.
  other.blockEnd_ = other.end_ = 0;
  other.tail_ = nullptr;
  other.valueBytes_ = 0;
}

TextStore& TextStore::operator=(TextStore&& other) noexcept {
  if (this != &other) {
    Release();
    blocks_ = std::move(other.blocks_);
    slots_ = std::move(other.slots_);
    blockEnd_ = other.blockEnd_;
    end_ = other.end_;
    tail_ = other.tail_;
    valueBytes_ = other.valueBytes_;
    other.blocks_.clear();
    other.slots_.clear();
    other.blockEnd_ = other.end_ = 0;
    other.tail_ = nullptr;
    other.valueBytes_ = 0;
  }
  return *this;
}

// Leaves the members as they are, so a caller must overwrite them or be the destructor.
void TextStore::Release() {
  for (const Block& block : blocks_) {
    if (block.mapped) {
      UnmapPacketBlock(block.data, block.size);
    } else {
      std::free(block.data);
    }
  }
}

void TextStore::GrowFirst(std::uint64_t needed) {
  // Doubles from 1024 bytes, or from the present size: 3000 bytes needed gives 1024, 2048, 4096.
  std::uint64_t size = blocks_.empty() ? std::uint64_t{1} << 10 : blocks_[0].size;
  while (size < needed) size *= 2;
  // Both vectors get their room first, so the push_backs below cannot throw and lose the new
  // block.
  blocks_.reserve(1);
  slots_.reserve(1);
  char* const old = blocks_.empty() ? nullptr : blocks_[0].data;
  Block grown{nullptr, 0, 0, false};
  if (size <= kSmallBlockLimit) {
    // A null `old` makes this a plain malloc; on failure the old buffer stays valid and still
    // belongs to blocks_[0].
    grown.data = static_cast<char*>(std::realloc(old, size));
    if (grown.data == nullptr) throw std::bad_alloc();
    grown.size = size;
  } else {
    grown.data = MapPacketBlock(kBlockSize);
    grown.size = kBlockSize;
    grown.mapped = true;
    if (old != nullptr) std::memcpy(grown.data, old, end_);
    std::free(old);
  }
  if (blocks_.empty()) {
    blocks_.push_back(grown);
    slots_.push_back(grown.data);
  } else {
    blocks_[0] = grown;
    slots_[0] = grown.data;
  }
  blockEnd_ = grown.size;
  tail_ = grown.data + end_;
}

void TextStore::AddBlock(std::uint64_t begin, std::uint64_t size) {
  // Offsets must fit 32 bits. A block ending exactly at 4294967296 is refused too, so the last 2
  // MiB below 4 GiB stay unused.
  if (begin + size > std::numeric_limits<std::uint32_t>::max()) {
    throw EDatabaseError("数据包一列的文本超过 4 GiB");
  }
  char* data = MapPacketBlock(size);
  try {
    blocks_.push_back({data, size, begin, true});
    slots_.reserve(slots_.size() + size / kBlockSize);
  } catch (...) {
    UnmapPacketBlock(data, size);
    throw;
  }
  for (std::uint64_t offset = 0; offset < size; offset += kBlockSize) {
    slots_.push_back(data + offset);
  }
  blockEnd_ = begin + size;
}

std::uint32_t TextStore::AppendElsewhere(std::string_view text) {
  if (text.empty()) return end_;
  std::uint64_t begin = end_;
  if (begin + text.size() > blockEnd_) {
    const bool smallFirst = blocks_.size() == 1 && !blocks_[0].mapped;
    if (blocks_.empty() && text.size() <= kSmallBlockLimit) {
      GrowFirst(text.size());
    } else if (smallFirst && begin + text.size() <= kBlockSize) {
      GrowFirst(begin + text.size());
    } else {
      // Open a new block at the next block boundary: cells fill a block up
      // to its end, and the small first block stands for a whole one.
      begin = (blockEnd_ + kBlockSize - 1) >> kBlockBits << kBlockBits;
      // The size is rounded up to whole blocks: a text of 5,000,000 bytes gets 6,291,456 bytes and
      // three slots.
      AddBlock(begin, (text.size() + kBlockSize - 1) >> kBlockBits << kBlockBits);
    }
  }
  char* const at = slots_[begin >> kBlockBits] + (begin & (kBlockSize - 1));
  std::memcpy(at, text.data(), text.size());
  end_ = static_cast<std::uint32_t>(begin + text.size());
  tail_ = at + text.size();
  valueBytes_ += text.size();
  return end_;
}

std::size_t TextStore::AllocatedBytes() const {
  std::size_t total = blocks_.capacity() * sizeof(Block) + slots_.capacity() * sizeof(char*);
  for (const Block& block : blocks_) total += block.size;
  return total;
}

void TextStore::Shrink() {
  blocks_.shrink_to_fit();
  slots_.shrink_to_fit();
  if (blocks_.empty()) return;
  Block& last = blocks_.back();
  // Not zero, since a block is created just to take a non-empty text.
  const std::size_t used = end_ - last.begin;
  if (used == last.size) return;
  const std::size_t firstSlot = last.begin >> kBlockBits;
  if (last.mapped) {
    last.size = TrimPacketBlock(last.data, last.size, used);
    slots_.resize(firstSlot + (used + kBlockSize - 1) / kBlockSize);
  } else if (void* data = std::realloc(last.data, used)) {
    last.data = static_cast<char*>(data);
    last.size = used;
    slots_[firstSlot] = last.data;
  }
  tail_ = last.data + used;
  blockEnd_ = last.begin + last.size;
}

}  // namespace vcl
