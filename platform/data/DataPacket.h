#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/BlockArray.h"
#include "platform/data/DataExport.h"
#include "platform/data/DateTime.h"
#include "platform/data/TextStore.h"
#include "platform/data/Variant.h"

namespace vcl {

class TClientDataSet;

enum class FieldType { String, Memo, Integer, Float, DateTime, Boolean };
PLATFORM_DATA_EXPORT const char* FieldTypeName(FieldType type);

struct PLATFORM_DATA_EXPORT ColumnDef {
  std::string name;
  FieldType type = FieldType::String;
  int size = 0;  // declared width of a text column; 0 when it has none
};

// An immutable table: named, typed columns and rows of nullable values.
// It is handed around by shared pointer, so passing it on copies nothing.
// Storage is by kind: the text cells keep their bytes in one buffer with
// offsets, numeric columns keep plain arrays, and nulls are a bit per cell.
class PLATFORM_DATA_EXPORT DataPacket {
 public:
  const std::vector<ColumnDef>& Columns() const { return columns_; }
  std::size_t ColumnCount() const { return columns_.size(); }
  std::size_t RowCount() const { return rows_; }

  // Column whose name equals `name` ignoring ASCII case.
  std::optional<std::size_t> ColumnIndex(std::string_view name) const;

  bool IsNull(std::size_t row, std::size_t column) const;
  // Typed reads; a null cell reads as empty text, 0 or false. Reading a column
  // as a kind it does not hold throws EDatabaseError.
  std::string_view Text(std::size_t row, std::size_t column) const;  // String, Memo
  double Number(std::size_t row, std::size_t column) const;          // Float, DateTime, Integer
  std::int64_t Integer(std::size_t row, std::size_t column) const;   // Integer
  bool Boolean(std::size_t row, std::size_t column) const;           // Boolean

  // Bytes of the values themselves (text bytes, 8 per number), and what the
  // packet holds in memory in all; the benchmark compares the two.
  std::size_t ValueBytes() const;
  std::size_t MemoryBytes() const;

 private:
  friend class DataPacketBuilder;
  friend class TClientDataSet;  // reads its rows' cells in place
  friend class TField;          // and so do fields, for their fast reads
  struct Column;
  struct TextCells;
  DataPacket();
  void CheckCell(std::size_t row, std::size_t column) const;
  [[noreturn]] void ThrowNoCell(std::size_t row, std::size_t column) const;
  [[noreturn]] void ThrowWrongRead(std::size_t column, const char* wanted) const;

  std::vector<ColumnDef> columns_;
  std::vector<Column> data_;
  std::unique_ptr<TextCells> text_;
  std::size_t rows_ = 0;

 public:
  ~DataPacket();
  DataPacket(const DataPacket&) = delete;
  DataPacket& operator=(const DataPacket&) = delete;
};

// Fills a packet row by row, cell by cell in column order.
class PLATFORM_DATA_EXPORT DataPacketBuilder {
 public:
  explicit DataPacketBuilder(std::vector<ColumnDef> columns);
  ~DataPacketBuilder();
  DataPacketBuilder(DataPacketBuilder&&) noexcept;
  DataPacketBuilder& operator=(DataPacketBuilder&&) noexcept;

  void Reserve(std::size_t rows);

  // Each call fills the next cell of the current row; a value of the wrong
  // kind for its column throws EDatabaseError. Numbers go into Float,
  // DateTime and Integer columns alike; a DateTime column takes only moments
  // in TDateTime's range. AddText, AddNumber into a Float or
  // DateTime column and EndRow are inline: a load runs them for every cell.
  DataPacketBuilder& AddNull();
  DataPacketBuilder& AddText(std::string_view text);
  DataPacketBuilder& AddNumber(double value);
  DataPacketBuilder& AddInteger(std::int64_t value);
  DataPacketBuilder& AddBoolean(bool value);
  DataPacketBuilder& AddDateTime(TDateTime value);

  // Closes the current row; throws EDatabaseError unless every cell was filled.
  void EndRow();

  // Throws EDatabaseError when a row is left open.
  DataPacketPtr Build();

 private:
  DataPacket& Packet() const;  // the packet being filled; throws once built
  // Type of the column of the next cell; throws when the row is full or the
  // packet built.
  FieldType CurrentType() const {
    if (cell_ >= slots_.size()) RefuseCell();
    return slots_[cell_].type;
  }
  // Whether the next cell is in a column of `a` or `b` type.
  bool NextCellIs(FieldType a, FieldType b) const {
    return cell_ < slots_.size() && (slots_[cell_].type == a || slots_[cell_].type == b);
  }
  [[noreturn]] void RefuseCell() const;
  [[noreturn]] void Refuse(const char* valueKind) const;
  [[noreturn]] void RefuseNextCell(const char* valueKind) const;
  [[noreturn]] void RefuseEndRow() const;               // the row is not full, or the packet built
  DataPacketBuilder& AddNumberElsewhere(double value);  // an Integer column, or a refusal

  // Each column while the packet is being filled: its type and, for a Float
  // or DateTime column, where its numbers go.
  struct Slot {
    FieldType type;
    BlockArray<double>* reals;
  };

  std::unique_ptr<DataPacket> packet_;
  std::vector<Slot> slots_;
  // The packet's text and the end offset of each text cell, while it is being filled.
  TextStore* textBytes_ = nullptr;
  BlockArray<std::uint32_t>* textEnds_ = nullptr;
  std::size_t cell_ = 0;
};

inline DataPacketBuilder& DataPacketBuilder::AddText(std::string_view text) {
  if (!NextCellIs(FieldType::String, FieldType::Memo)) RefuseNextCell("文本");
  textEnds_->Push(textBytes_->Append(text));
  ++cell_;
  return *this;
}

inline void DataPacketBuilder::EndRow() {
  if (packet_ == nullptr || cell_ != slots_.size()) RefuseEndRow();
  ++packet_->rows_;
  cell_ = 0;
}

inline DataPacketBuilder& DataPacketBuilder::AddNumber(double value) {
  if (!NextCellIs(FieldType::Float, FieldType::DateTime)) return AddNumberElsewhere(value);
  if (slots_[cell_].type == FieldType::DateTime && !TDateTime::InRange(value)) {
    RefuseNextCell("超出 0001-01-01 至 9999-12-31 的日期时间");
  }
  slots_[cell_++].reals->Push(value);
  return *this;
}

}  // namespace vcl
