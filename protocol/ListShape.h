#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The shape of the lists the server answers with: the name, kind and size of
// each column, in the order the server sends them. The module declares its
// record sets' fields from these, the server builds its packets from them,
// and the value limits follow from the sizes.
namespace protocol {

// What a column holds. The enumerators are named as the record set's field
// types, so that TypeOf can map them without this header knowing the record
// set.
enum class ColumnKind { String, Memo, Float, DateTime };

struct ListColumn {
  std::string_view name;
  ColumnKind kind;
  // The longest text the column takes, in characters; 0 for numbers and
  // moments. A packet declares it for String columns only: a Memo's size is
  // the module's limit, and its packet column has none.
  int size;
};

// A packet column's declared width.
constexpr int PacketSize(const ListColumn& column) {
  return column.kind == ColumnKind::String ? column.size : 0;
}

// The answer to kQueryFlag: one row per entry.
namespace feedback_list {
enum Column : std::size_t {
  kLogDate,   // when the message arrived
  kCallerNo,  // the subscriber's number
  kId,        // the entry's id
  kQues,      // the message
  kAnsw,      // the reply, null while there is none
  kCityId,    // the region the reply is published to
  kNickname,  // the name the subscriber left
  kCityName,  // the subscriber's home region, by name
  kCityIds,   // the subscriber's home region, by id: proposed for a new reply
  kStaffNo,   // the worker who replied
  kColumnCount
};
inline constexpr std::array<ListColumn, kColumnCount> kColumns = {{
    {"logdate", ColumnKind::DateTime, 0},
    {"callerno", ColumnKind::String, 20},
    {"id", ColumnKind::Float, 0},
    {"ques", ColumnKind::Memo, 500},
    {"answ", ColumnKind::Memo, 500},
    {"cityid", ColumnKind::String, 4},
    {"nickname", ColumnKind::String, 40},
    {"cityname", ColumnKind::String, 40},
    {"cityids", ColumnKind::String, 40},
    {"staffno", ColumnKind::String, 10},
}};
}  // namespace feedback_list

// The answer to kCityQueryFlag: the regions a reply may be published to.
namespace region_list {
enum Column : std::size_t { kCityId, kCityName, kColumnCount };
inline constexpr std::array<ListColumn, kColumnCount> kColumns = {{
    {"cityid", ColumnKind::String, 4},
    {"cityname", ColumnKind::String, 20},
}};
}  // namespace region_list

// The answer to kCallerMessagesFlag: one row per message of the number,
// newest first; the reply's worker and time are null while unanswered.
namespace caller_messages {
enum Column : std::size_t { kId, kLogDate, kQues, kAnsw, kStaffNo, kAnswDate, kColumnCount };
inline constexpr std::array<ListColumn, kColumnCount> kColumns = {{
    {"id", ColumnKind::Float, 0},
    {"logdate", ColumnKind::DateTime, 0},
    {"ques", ColumnKind::Memo, 500},
    {"answ", ColumnKind::Memo, 500},
    {"staffno", ColumnKind::String, 10},
    {"answdate", ColumnKind::DateTime, 0},
}};
}  // namespace caller_messages

// The answer to kReplyHistoryFlag: one row per accepted reply, oldest first.
namespace reply_history {
enum Column : std::size_t { kAnsw, kCityId, kStaffNo, kRepliedAt, kColumnCount };
inline constexpr std::array<ListColumn, kColumnCount> kColumns = {{
    {"answ", ColumnKind::Memo, 500},
    {"cityid", ColumnKind::String, 4},
    {"staffno", ColumnKind::String, 10},
    {"replied_at", ColumnKind::DateTime, 0},
}};
}  // namespace reply_history

constexpr const ListColumn& Column(feedback_list::Column column) {
  return feedback_list::kColumns[column];
}
constexpr const ListColumn& Column(region_list::Column column) {
  return region_list::kColumns[column];
}
constexpr std::string_view Name(feedback_list::Column column) { return Column(column).name; }
constexpr std::string_view Name(region_list::Column column) { return Column(column).name; }
constexpr std::string_view Name(caller_messages::Column column) {
  return caller_messages::kColumns[column].name;
}
constexpr std::string_view Name(reply_history::Column column) {
  return reply_history::kColumns[column].name;
}
// The longest text a column takes, in characters.
constexpr std::size_t MaxChars(feedback_list::Column column) {
  return static_cast<std::size_t>(Column(column).size);
}

// The record set's field type of a kind: FieldType is vcl::FieldType.
template <class FieldType>
constexpr FieldType TypeOf(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::String:
      return FieldType::String;
    case ColumnKind::Memo:
      return FieldType::Memo;
    case ColumnKind::Float:
      return FieldType::Float;
    case ColumnKind::DateTime:
      return FieldType::DateTime;
  }
  return FieldType::String;
}

// A list's packet columns, in order: ColumnDef is vcl::ColumnDef.
template <class ColumnDef, std::size_t N>
std::vector<ColumnDef> PacketColumns(const std::array<ListColumn, N>& columns) {
  using FieldType = decltype(ColumnDef::type);
  std::vector<ColumnDef> defs;
  defs.reserve(N);
  for (const ListColumn& column : columns) {
    defs.push_back({std::string(column.name), TypeOf<FieldType>(column.kind), PacketSize(column)});
  }
  return defs;
}

// A record set's field declared as the column, with the column's full size:
// FieldDef is vcl::TFieldDef, and the caller adds a display label if any.
template <class FieldDef>
FieldDef FieldOf(const ListColumn& column) {
  FieldDef def{};
  def.name = std::string(column.name);
  def.type = TypeOf<decltype(def.type)>(column.kind);
  def.size = column.size;
  return def;
}

}  // namespace protocol
