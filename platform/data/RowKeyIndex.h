#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/data/CellValue.h"

namespace vcl {

// The rows of a loaded packet by the hash of their key cells, so that a
// bookmark finds its row again after a reload in constant time instead of a
// walk through the list. The index keeps row numbers only (open addressing,
// at most half full); the caller compares the cells of a candidate row.
class RowKeyIndex {
 public:
  // Indexes rows 0 .. rows-1; `hashOf(row)` is the hash of a row's key.
  template <class HashOf>
  void Build(std::size_t rows, HashOf&& hashOf) {
    Clear();
    if (rows == 0 || rows >= kEmpty) return;
    std::size_t size = 16;
    while (size < 2 * rows) size *= 2;
    slots_.assign(size, kEmpty);
    mask_ = size - 1;
    for (std::size_t row = 0; row < rows; ++row) {
      std::size_t slot = hashOf(row) & mask_;
      while (slots_[slot] != kEmpty) slot = (slot + 1) & mask_;
      slots_[slot] = static_cast<std::uint32_t>(row);
    }
  }

  // The first indexed row with the hash for which `matches(row)` holds.
  template <class Matches>
  std::optional<std::size_t> Find(std::uint64_t hash, Matches&& matches) const {
    if (slots_.empty()) return std::nullopt;
    for (std::size_t slot = hash & mask_; slots_[slot] != kEmpty; slot = (slot + 1) & mask_) {
      if (matches(static_cast<std::size_t>(slots_[slot]))) return slots_[slot];
    }
    return std::nullopt;
  }

  bool Built() const { return !slots_.empty(); }
  void Clear() {
    std::vector<std::uint32_t>().swap(slots_);
    mask_ = 0;
  }
  std::size_t AllocatedBytes() const { return slots_.capacity() * sizeof(std::uint32_t); }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
};

// Hash of one cell, for RowKeyIndex: equal values of one kind hash alike
// (0.0 and -0.0 too); a null has a hash of its own.
std::uint64_t HashCell(const CellView& value);
// Folds the hash of the next key cell into `hash`.
inline std::uint64_t CombineHash(std::uint64_t hash, std::uint64_t cell) {
  hash ^= cell + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
  return hash;
}

}  // namespace vcl
