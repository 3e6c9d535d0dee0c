/*
 * Implements a column-wise table and the builder that fills it. The builder checks the column
 * names, then appends each value to its column's array, or to one text buffer shared by the String
 * and Memo columns, and advances a cell cursor that EndRow resets. Build trims the storage and
 * hands the packet over, after which the builder refuses further data. Reads check the cell
 * position first and then, for typed values, the column type, and throw EDatabaseError when either
 * does not fit.
 */
#include "platform/data/DataPacket.h"

#include <cmath>
#include <utility>

#include "platform/data/AsciiCase.h"
#include "platform/data/Errors.h"
#include "platform/data/PacketCells.h"

namespace vcl {
namespace {

bool IsText(FieldType type) { return type == FieldType::String || type == FieldType::Memo; }
bool IsReal(FieldType type) { return type == FieldType::Float || type == FieldType::DateTime; }

std::string ColumnLabel(const ColumnDef& column) {
  return "数据包列“" + column.name + "”（" + FieldTypeName(column.type) + "）";
}

}  // namespace

const char* FieldTypeName(FieldType type) {
  switch (type) {
    case FieldType::String:
      return "String";
    case FieldType::Memo:
      return "Memo";
    case FieldType::Integer:
      return "Integer";
    case FieldType::Float:
      return "Float";
    case FieldType::DateTime:
      return "DateTime";
    case FieldType::Boolean:
      return "Boolean";
  }
  // Reached only by a value outside the enumerators; the switch has no default.
  return "?";
}

// The bitmap grows only as far as the last null, 64 rows to a word: row 130 sets bit 2 of word 2.
// The count goes up on every call, so a cell may be marked only once or ValueBytes comes out too
// low.
void DataPacket::Column::SetNull(std::size_t row) {
  const std::size_t word = row / 64;
  if (word >= nullBits.size()) nullBits.AppendZeros(word + 1 - nullBits.size());
  nullBits[word] |= std::uint64_t{1} << (row % 64);
  ++nullCount;
}

void DataPacket::Column::Shrink() {
  reals.Shrink();
  integers.Shrink();
  booleans.Shrink();
  nullBits.Shrink();
}

std::size_t DataPacket::Column::AllocatedBytes() const {
  return reals.AllocatedBytes() + integers.AllocatedBytes() + booleans.capacity() +
         nullBits.capacity() * sizeof(std::uint64_t);
}

DataPacket::DataPacket() : text_(std::make_unique<TextCells>()) {}
// Defined here because TextCells and Column are only declared in DataPacket.h, and destroying
// their owners needs the complete types.
DataPacket::~DataPacket() = default;

// A linear search; the builder refuses names that differ only in ASCII case, so at most one column
// can match.
std::optional<std::size_t> DataPacket::ColumnIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (EqualsIgnoringAsciiCase(columns_[i].name, name)) return i;
  }
  return std::nullopt;
}

bool DataPacket::IsNull(std::size_t row, std::size_t column) const {
  CheckCell(row, column);
  return data_[column].IsNull(row);
}

std::string_view DataPacket::Text(std::size_t row, std::size_t column) const {
  CheckCell(row, column);
  if (!IsText(columns_[column].type)) ThrowWrongRead(column, "文本");
  // The text store is addressed by the column's place among the text columns, not by its place in
  // the packet.
  return text_->Cell(row, data_[column].textColumn);
}

double DataPacket::Number(std::size_t row, std::size_t column) const {
  CheckCell(row, column);
  const FieldType type = columns_[column].type;
  // Integer columns are accepted too, but a double holds whole numbers exactly only up to 2^53;
  // Integer() reads larger ones without rounding.
  if (!IsReal(type) && type != FieldType::Integer) ThrowWrongRead(column, "数字");
  return data_[column].Number(row);
}

std::int64_t DataPacket::Integer(std::size_t row, std::size_t column) const {
  CheckCell(row, column);
  if (columns_[column].type != FieldType::Integer) ThrowWrongRead(column, "整数");
  return data_[column].Integer(row);
}

bool DataPacket::Boolean(std::size_t row, std::size_t column) const {
  CheckCell(row, column);
  if (columns_[column].type != FieldType::Boolean) ThrowWrongRead(column, "布尔值");
  return data_[column].Boolean(row);
}

// Nulls take a slot in the arrays but are not counted here: an Integer column of 10 rows with 3
// nulls adds 7 * 8 = 56 bytes. Text columns add nothing in the loop because the shared buffer was
// counted once at the start.
std::size_t DataPacket::ValueBytes() const {
  std::size_t total = text_->bytes.ValueBytes();
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const std::size_t present = rows_ - data_[i].nullCount;
    switch (columns_[i].type) {
      case FieldType::String:
      case FieldType::Memo:
        break;
      case FieldType::Integer:
      case FieldType::Float:
      case FieldType::DateTime:
        total += present * 8;
        break;
      case FieldType::Boolean:
        total += present;
        break;
    }
  }
  return total;
}

std::size_t DataPacket::MemoryBytes() const {
  std::size_t total = sizeof(DataPacket) + columns_.capacity() * sizeof(ColumnDef) +
                      data_.capacity() * sizeof(Column) + sizeof(TextCells) +
                      text_->bytes.AllocatedBytes() + text_->ends.AllocatedBytes();
  for (const ColumnDef& column : columns_) {
    // A capacity above that of an empty string means the name has its own heap block, one byte
    // longer for the terminator; shorter names already lie within the ColumnDef counted above.
    if (column.name.capacity() > std::string().capacity()) total += column.name.capacity() + 1;
  }
  for (const Column& cells : data_) total += cells.AllocatedBytes();
  return total;
}

void DataPacket::CheckCell(std::size_t row, std::size_t column) const {
  if (row >= rows_ || column >= columns_.size()) ThrowNoCell(row, column);
}

void DataPacket::ThrowNoCell(std::size_t row, std::size_t column) const {
  std::string message = "数据包没有第 " + std::to_string(row) + " 行第 " + std::to_string(column) +
                        " 列（共 " + std::to_string(rows_) + " 行 " +
                        std::to_string(columns_.size()) + " 列）";
  throw EDatabaseError(message);
}

void DataPacket::ThrowWrongRead(std::size_t column, const char* wanted) const {
  throw EDatabaseError(ColumnLabel(columns_[column]) + "不能按" + wanted + "读取");
}

// --- DataPacketBuilder -----------------------------------------------------

DataPacketBuilder::DataPacketBuilder(std::vector<ColumnDef> columns) : packet_(new DataPacket()) {
  // Names are compared as ColumnIndex compares them, so "ID" and "id" cannot both be columns and a
  // lookup is never ambiguous.
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].name.empty()) {
      throw EDatabaseError("数据包第 " + std::to_string(i) + " 列没有列名");
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (EqualsIgnoringAsciiCase(columns[i].name, columns[j].name)) {
        throw EDatabaseError("数据包列名“" + columns[i].name + "”重复");
      }
    }
  }
  packet_->data_.reserve(columns.size());
  std::size_t textColumns = 0;
  for (const ColumnDef& column : columns) {
    // Text columns are numbered among themselves: String, Integer, Memo get 0, 0 and 1, the
    // Integer's 0 being unused.
    packet_->data_.emplace_back(column.type, IsText(column.type) ? textColumns++ : 0);
  }
  // The slots point into the elements of data_, so they are taken once it has its final size;
  // adding a column later could leave them dangling.
  for (DataPacket::Column& cells : packet_->data_) {
    slots_.push_back({cells.type, IsReal(cells.type) ? &cells.reals : nullptr});
  }
  textBytes_ = &packet_->text_->bytes;
  textEnds_ = &packet_->text_->ends;
  packet_->text_->columns = textColumns;
  packet_->columns_ = std::move(columns);
}

DataPacketBuilder::~DataPacketBuilder() = default;
DataPacketBuilder::DataPacketBuilder(DataPacketBuilder&&) noexcept = default;
DataPacketBuilder& DataPacketBuilder::operator=(DataPacketBuilder&&) noexcept = default;

void DataPacketBuilder::Reserve(std::size_t rows) {
  Packet();
  // One end offset per text cell: 1000 rows with 3 text columns reserve 3000. The text bytes
  // themselves are not reserved.
  packet_->text_->ends.Reserve(rows * packet_->text_->columns);
  for (std::size_t i = 0; i < packet_->columns_.size(); ++i) {
    DataPacket::Column& cells = packet_->data_[i];
    switch (packet_->columns_[i].type) {
      case FieldType::String:
      case FieldType::Memo:
        break;
      case FieldType::Integer:
        cells.integers.Reserve(rows);
        break;
      case FieldType::Float:
      case FieldType::DateTime:
        cells.reals.Reserve(rows);
        break;
      case FieldType::Boolean:
        cells.booleans.Reserve(rows);
        break;
    }
  }
}

DataPacket& DataPacketBuilder::Packet() const {
  if (!packet_) throw EDatabaseError("数据包已生成，不能再添加数据");
  return *packet_;
}

// Both a full row and a finished builder end up here; Packet() throws first for the latter, so the
// message tells them apart.
void DataPacketBuilder::RefuseCell() const {
  const DataPacket& packet = Packet();
  throw EDatabaseError("数据包一行只有 " + std::to_string(packet.columns_.size()) +
                       " 列，本行已填满");
}

void DataPacketBuilder::Refuse(const char* valueKind) const {
  throw EDatabaseError(ColumnLabel(packet_->columns_[cell_]) + "不能存放" + valueKind);
}

void DataPacketBuilder::RefuseNextCell(const char* valueKind) const {
  // Throws by itself when the row is full or the packet built, so Refuse indexes columns_ only
  // with a valid cell.
  CurrentType();
  Refuse(valueKind);
}

// A null still pushes a placeholder, so that array positions keep matching row numbers. For text
// it repeats the current end offset, which makes the cell empty.
DataPacketBuilder& DataPacketBuilder::AddNull() {
  const FieldType type = CurrentType();
  DataPacket::Column& cells = packet_->data_[cell_++];
  switch (type) {
    case FieldType::String:
    case FieldType::Memo:
      packet_->text_->ends.Push(packet_->text_->bytes.End());
      break;
    case FieldType::Integer:
      cells.integers.Push(0);
      break;
    case FieldType::Float:
    case FieldType::DateTime:
      cells.reals.Push(0.0);
      break;
    case FieldType::Boolean:
      cells.booleans.Push(0);
      break;
  }
  // rows_ counts finished rows only, so it is also the index of the row being filled.
  cells.SetNull(packet_->rows_);
  return *this;
}

DataPacketBuilder& DataPacketBuilder::AddNumberElsewhere(double value) {
  const FieldType type = CurrentType();
  if (type == FieldType::Integer) {
    // Written as a negated condition so that NaN is refused as well. The limits lie just inside
    // the 64-bit range, about 9.22e18, which keeps the cast below defined: 3.0 is stored as 3, 2.5
    // is refused.
    if (!(value >= -9.2e18 && value <= 9.2e18 && value == std::trunc(value))) {
      Refuse("非整数的数字");
    }
    packet_->data_[cell_++].integers.Push(static_cast<std::int64_t>(value));
    return *this;
  }
  Refuse("数字");
}

DataPacketBuilder& DataPacketBuilder::AddInteger(std::int64_t value) {
  const FieldType type = CurrentType();
  // Going through AddNumber applies the date range check to DateTime columns.
  if (IsReal(type)) return AddNumber(static_cast<double>(value));
  if (type != FieldType::Integer) Refuse("整数");
  packet_->data_[cell_++].integers.Push(value);
  return *this;
}

DataPacketBuilder& DataPacketBuilder::AddBoolean(bool value) {
  if (CurrentType() != FieldType::Boolean) Refuse("布尔值");
  packet_->data_[cell_++].booleans.Push(value ? 1 : 0);
  return *this;
}

DataPacketBuilder& DataPacketBuilder::AddDateTime(TDateTime value) {
  const FieldType type = CurrentType();
  if (!IsReal(type)) Refuse("日期时间");
  // Only DateTime columns are held to the range; a Float column takes the raw value. Refusing
  // comes before the push and the cursor step, so the same cell can still be filled afterwards.
  if (type == FieldType::DateTime && !TDateTime::InRange(value.Value())) {
    Refuse("超出 0001-01-01 至 9999-12-31 的日期时间");
  }
  packet_->data_[cell_++].reals.Push(value.Value());
  return *this;
}

void DataPacketBuilder::RefuseEndRow() const {
  const DataPacket& packet = Packet();
  throw EDatabaseError("数据包的行不完整：已填 " + std::to_string(cell_) + " 列，共 " +
                       std::to_string(packet.columns_.size()) + " 列");
}

DataPacketPtr DataPacketBuilder::Build() {
  Packet();
  if (cell_ != 0) {
    throw EDatabaseError("数据包的最后一行未结束：已填 " + std::to_string(cell_) + " 列");
  }
  // With no slots left, the inline adders refuse before they touch their pointers into the packet,
  // which the builder no longer owns after this call.
  slots_.clear();
  for (DataPacket::Column& cells : packet_->data_) cells.Shrink();
  packet_->text_->bytes.Shrink();
  packet_->text_->ends.Shrink();
  // Leaves packet_ null, which Packet() and EndRow test to recognise a finished builder.
  return DataPacketPtr(packet_.release());
}

}  // namespace vcl
