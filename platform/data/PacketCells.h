#pragma once

#include <cstdint>
#include <string_view>

#include "platform/data/BlockArray.h"
#include "platform/data/DataPacket.h"
#include "platform/data/PodBuffer.h"
#include "platform/data/TextStore.h"

namespace vcl {

// The text of every text column, row after row: the bytes in one store and
// the end offset of each cell (a null cell is empty). The readers take a row
// and column the caller has checked.
struct DataPacket::TextCells {
  std::string_view Cell(std::size_t row, std::size_t textColumn) const {
    const std::size_t index = row * columns + textColumn;
    return bytes.Cell(index == 0 ? 0 : ends[index - 1], ends[index]);
  }

  std::size_t columns = 0;  // text columns per row
  TextStore bytes;
  BlockArray<std::uint32_t> ends;
};

// One column's cells apart from text: one slot per cell in the buffer of the
// column's kind, and a null bitmap that is allocated when the first null
// arrives and covers the rows up to it.
struct DataPacket::Column {
  Column(FieldType columnType, std::size_t textIndex) : type(columnType), textColumn(textIndex) {}

  bool IsNull(std::size_t row) const {
    const std::size_t word = row / 64;
    return word < nullBits.size() && ((nullBits[word] >> (row % 64)) & 1U) != 0;
  }
  double Number(std::size_t row) const {
    return type == FieldType::Integer ? static_cast<double>(integers[row]) : reals[row];
  }
  std::int64_t Integer(std::size_t row) const { return integers[row]; }
  bool Boolean(std::size_t row) const { return booleans[row] != 0; }

  void SetNull(std::size_t row);
  void Shrink();
  std::size_t AllocatedBytes() const;

  FieldType type;
  std::size_t textColumn;  // position among the text columns, for a text column
  BlockArray<double> reals;
  BlockArray<std::int64_t> integers;
  PodBuffer<std::uint8_t> booleans;
  PodBuffer<std::uint64_t> nullBits;
  std::size_t nullCount = 0;
};

}  // namespace vcl
