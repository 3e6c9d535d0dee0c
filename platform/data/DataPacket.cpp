#include "platform/data/DataPacket.h"

#include <cmath>
#include <limits>
#include <utility>

#include "platform/data/AsciiCase.h"
#include "platform/data/Errors.h"
#include "platform/data/PodBuffer.h"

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
    case FieldType::String: return "String";
    case FieldType::Memo: return "Memo";
    case FieldType::Integer: return "Integer";
    case FieldType::Float: return "Float";
    case FieldType::DateTime: return "DateTime";
    case FieldType::Boolean: return "Boolean";
  }
  return "?";
}

// One column's cells. Only the buffers of the column's kind are used: text
// keeps every cell's bytes back to back with the end offset of each cell;
// numbers, integers and booleans one slot per cell. The null bitmap is
// allocated when the first null arrives and covers the rows up to it.
struct DataPacket::Column {
  PodBuffer<char> bytes;
  PodBuffer<std::uint32_t> ends;
  PodBuffer<double> reals;
  PodBuffer<std::int64_t> integers;
  PodBuffer<std::uint8_t> booleans;
  PodBuffer<std::uint64_t> nullBits;
  std::size_t nullCount = 0;

  bool IsNull(std::size_t row) const {
    const std::size_t word = row / 64;
    return word < nullBits.size() && ((nullBits[word] >> (row % 64)) & 1U) != 0;
  }

  void SetNull(std::size_t row) {
    const std::size_t word = row / 64;
    if (word >= nullBits.size()) nullBits.AppendZeros(word + 1 - nullBits.size());
    nullBits[word] |= std::uint64_t{1} << (row % 64);
    ++nullCount;
  }

  void Shrink() {
    bytes.Shrink();
    ends.Shrink();
    reals.Shrink();
    integers.Shrink();
    booleans.Shrink();
    nullBits.Shrink();
  }

  std::size_t AllocatedBytes() const {
    return bytes.capacity() + ends.capacity() * sizeof(std::uint32_t) +
           reals.capacity() * sizeof(double) + integers.capacity() * sizeof(std::int64_t) +
           booleans.capacity() + nullBits.capacity() * sizeof(std::uint64_t);
  }
};

DataPacket::~DataPacket() = default;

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
  const Column& cells = data_[column];
  const std::uint32_t begin = row == 0 ? 0 : cells.ends[row - 1];
  return {cells.bytes.data() + begin, cells.ends[row] - begin};
}

double DataPacket::Number(std::size_t row, std::size_t column) const {
  CheckCell(row, column);
  const FieldType type = columns_[column].type;
  if (IsReal(type)) return data_[column].reals[row];
  if (type == FieldType::Integer) return static_cast<double>(data_[column].integers[row]);
  ThrowWrongRead(column, "数字");
}

std::int64_t DataPacket::Integer(std::size_t row, std::size_t column) const {
  CheckCell(row, column);
  if (columns_[column].type != FieldType::Integer) ThrowWrongRead(column, "整数");
  return data_[column].integers[row];
}

bool DataPacket::Boolean(std::size_t row, std::size_t column) const {
  CheckCell(row, column);
  if (columns_[column].type != FieldType::Boolean) ThrowWrongRead(column, "布尔值");
  return data_[column].booleans[row] != 0;
}

std::size_t DataPacket::ValueBytes() const {
  std::size_t total = 0;
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    const Column& cells = data_[i];
    const std::size_t present = rows_ - cells.nullCount;
    switch (columns_[i].type) {
      case FieldType::String:
      case FieldType::Memo: total += cells.bytes.size(); break;
      case FieldType::Integer:
      case FieldType::Float:
      case FieldType::DateTime: total += present * 8; break;
      case FieldType::Boolean: total += present; break;
    }
  }
  return total;
}

std::size_t DataPacket::MemoryBytes() const {
  std::size_t total = sizeof(DataPacket) + columns_.capacity() * sizeof(ColumnDef) +
                      data_.capacity() * sizeof(Column);
  for (const ColumnDef& column : columns_) {
    if (column.name.capacity() > std::string().capacity()) total += column.name.capacity() + 1;
  }
  for (const Column& cells : data_) total += cells.AllocatedBytes();
  return total;
}

void DataPacket::CheckCell(std::size_t row, std::size_t column) const {
  if (row < rows_ && column < columns_.size()) return;
  std::string message = "数据包没有第 " + std::to_string(row) + " 行第 " +
                        std::to_string(column) + " 列（共 " + std::to_string(rows_) + " 行 " +
                        std::to_string(columns_.size()) + " 列）";
  throw EDatabaseError(message);
}

void DataPacket::ThrowWrongRead(std::size_t column, const char* wanted) const {
  throw EDatabaseError(ColumnLabel(columns_[column]) + "不能按" + wanted + "读取");
}

// --- DataPacketBuilder -----------------------------------------------------

DataPacketBuilder::DataPacketBuilder(std::vector<ColumnDef> columns)
    : packet_(new DataPacket()) {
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
  packet_->data_.resize(columns.size());
  packet_->columns_ = std::move(columns);
}

DataPacketBuilder::~DataPacketBuilder() = default;
DataPacketBuilder::DataPacketBuilder(DataPacketBuilder&&) noexcept = default;
DataPacketBuilder& DataPacketBuilder::operator=(DataPacketBuilder&&) noexcept = default;

void DataPacketBuilder::Reserve(std::size_t rows) {
  Packet();
  for (std::size_t i = 0; i < packet_->columns_.size(); ++i) {
    DataPacket::Column& cells = packet_->data_[i];
    switch (packet_->columns_[i].type) {
      case FieldType::String:
      case FieldType::Memo: cells.ends.Reserve(rows); break;
      case FieldType::Integer: cells.integers.Reserve(rows); break;
      case FieldType::Float:
      case FieldType::DateTime: cells.reals.Reserve(rows); break;
      case FieldType::Boolean: cells.booleans.Reserve(rows); break;
    }
  }
}

DataPacket& DataPacketBuilder::Packet() const {
  if (!packet_) throw EDatabaseError("数据包已生成，不能再添加数据");
  return *packet_;
}

std::size_t DataPacketBuilder::NextCell(const char* valueKind, bool fits) {
  DataPacket& packet = Packet();
  if (cell_ >= packet.columns_.size()) {
    throw EDatabaseError("数据包一行只有 " + std::to_string(packet.columns_.size()) +
                         " 列，不能再添加" + valueKind);
  }
  if (!fits) throw EDatabaseError(ColumnLabel(packet.columns_[cell_]) + "不能存放" + valueKind);
  return cell_++;
}

FieldType DataPacketBuilder::CurrentType() const {
  const DataPacket& packet = Packet();
  return cell_ < packet.columns_.size() ? packet.columns_[cell_].type : FieldType::String;
}

DataPacketBuilder& DataPacketBuilder::AddNull() {
  const std::size_t column = NextCell("空值", true);
  DataPacket::Column& cells = packet_->data_[column];
  switch (packet_->columns_[column].type) {
    case FieldType::String:
    case FieldType::Memo: cells.ends.Push(static_cast<std::uint32_t>(cells.bytes.size())); break;
    case FieldType::Integer: cells.integers.Push(0); break;
    case FieldType::Float:
    case FieldType::DateTime: cells.reals.Push(0.0); break;
    case FieldType::Boolean: cells.booleans.Push(0); break;
  }
  cells.SetNull(packet_->rows_);
  return *this;
}

DataPacketBuilder& DataPacketBuilder::AddText(std::string_view text) {
  const std::size_t column = NextCell("文本", IsText(CurrentType()));
  DataPacket::Column& cells = packet_->data_[column];
  if (text.size() > std::numeric_limits<std::uint32_t>::max() - cells.bytes.size()) {
    throw EDatabaseError(ColumnLabel(packet_->columns_[column]) + "的文本超过 4 GiB");
  }
  cells.bytes.Append(text.data(), text.size());
  cells.ends.Push(static_cast<std::uint32_t>(cells.bytes.size()));
  return *this;
}

DataPacketBuilder& DataPacketBuilder::AddNumber(double value) {
  const FieldType type = CurrentType();
  if (type == FieldType::Integer) {
    const bool integral = value >= -9.2e18 && value <= 9.2e18 && value == std::trunc(value);
    const std::size_t column = NextCell("非整数的数字", integral);
    packet_->data_[column].integers.Push(static_cast<std::int64_t>(value));
    return *this;
  }
  const std::size_t column = NextCell("数字", IsReal(type));
  packet_->data_[column].reals.Push(value);
  return *this;
}

DataPacketBuilder& DataPacketBuilder::AddInteger(std::int64_t value) {
  const FieldType type = CurrentType();
  if (IsReal(type)) return AddNumber(static_cast<double>(value));
  const std::size_t column = NextCell("整数", type == FieldType::Integer);
  packet_->data_[column].integers.Push(value);
  return *this;
}

DataPacketBuilder& DataPacketBuilder::AddBoolean(bool value) {
  const std::size_t column = NextCell("布尔值", CurrentType() == FieldType::Boolean);
  packet_->data_[column].booleans.Push(value ? 1 : 0);
  return *this;
}

DataPacketBuilder& DataPacketBuilder::AddDateTime(TDateTime value) {
  const std::size_t column = NextCell("日期时间", IsReal(CurrentType()));
  packet_->data_[column].reals.Push(value.Value());
  return *this;
}

void DataPacketBuilder::EndRow() {
  const DataPacket& packet = Packet();
  if (cell_ != packet.columns_.size()) {
    throw EDatabaseError("数据包的行不完整：已填 " + std::to_string(cell_) + " 列，共 " +
                         std::to_string(packet.columns_.size()) + " 列");
  }
  ++packet_->rows_;
  cell_ = 0;
}

DataPacketPtr DataPacketBuilder::Build() {
  Packet();
  if (cell_ != 0) {
    throw EDatabaseError("数据包的最后一行未结束：已填 " + std::to_string(cell_) + " 列");
  }
  for (DataPacket::Column& cells : packet_->data_) cells.Shrink();
  return DataPacketPtr(packet_.release());
}

}  // namespace vcl
