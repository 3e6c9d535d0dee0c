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

void TextStore::Release() {
  for (const Block& block : blocks_) {
    if (block.pooled) {
      ReturnPacketBlock(block.data);
    } else {
      std::free(block.data);
    }
  }
}

std::uint32_t TextStore::AppendElsewhere(std::string_view text) {
  if (text.empty()) return end_;
  std::uint64_t begin = end_;
  if (begin + text.size() > blockEnd_) {
    // Open a new block at the next block boundary, which is where the last
    // block ends: cells fill a block up to its end.
    begin = blockEnd_;
    const std::uint64_t size = (text.size() + kBlockSize - 1) >> kBlockBits << kBlockBits;
    if (begin + size > std::numeric_limits<std::uint32_t>::max()) {
      throw EDatabaseError("数据包一列的文本超过 4 GiB");
    }
    const bool pooled = size == kBlockSize;
    char* data = pooled ? TakePacketBlock() : static_cast<char*>(std::malloc(size));
    if (data == nullptr) throw std::bad_alloc();
    try {
      blocks_.push_back({data, size, begin, pooled});
    } catch (...) {
      pooled ? ReturnPacketBlock(data) : std::free(data);
      throw;
    }
    for (std::uint64_t offset = 0; offset < size; offset += kBlockSize) {
      slots_.push_back(data + offset);
    }
    blockEnd_ = begin + size;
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

void TextStore::Shrink(bool trimLastBlock) {
  blocks_.shrink_to_fit();
  slots_.shrink_to_fit();
  if (blocks_.empty() || !trimLastBlock) return;
  Block& last = blocks_.back();
  const std::size_t used = end_ - last.begin;
  if (used == last.size) return;
  // realloc normally shrinks in place; should it move the block, its slots follow.
  void* data = std::realloc(last.data, used);
  if (data == nullptr) return;
  last.data = static_cast<char*>(data);
  last.size = used;
  tail_ = last.data + used;
  last.pooled = false;
  const std::size_t firstSlot = last.begin >> kBlockBits;
  slots_.resize(firstSlot + (used + kBlockSize - 1) / kBlockSize);
  for (std::size_t slot = firstSlot; slot < slots_.size(); ++slot) {
    slots_[slot] = last.data + ((slot - firstSlot) << kBlockBits);
  }
}

}  // namespace vcl
