/*
 * Supplies the sample feedback list for the record-set tests. The column and field definitions
 * come from the shared protocol description, so packet and record set agree on kinds and sizes,
 * and rows are turned into a packet in a column order of its own, to be matched by name.
 */
#include "tests/data/FeedbackRows.h"

namespace vcl {

ColumnDef PacketColumn(Column column) {
  return protocol::PacketColumns<ColumnDef>(kColumns)[column];
}

std::string Upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    // Only a to z change; the bytes of multi-byte UTF-8 characters fall outside that range and
    // stay as they are.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::vector<FeedbackRow> ThreeRows() {
  return {
      {1, "13800000001", "小明", std::nullopt, "01", TDateTime::FromParts(2024, 3, 1, 9, 30)},
      {2, "13800000002", "阿花", "您好，已处理", "05", TDateTime::FromParts(2024, 3, 2)},
      {3, "13800000003", "Bob", std::nullopt, "13", TDateTime::FromParts(2024, 3, 3, 18, 0, 5)},
  };
}

DataPacketPtr FeedbackPacket(const std::vector<FeedbackRow>& rows) {
  ColumnDef callerno = PacketColumn(kCallerNo);
  callerno.name = Upper(callerno.name);
  DataPacketBuilder builder({PacketColumn(kLogDate), callerno, PacketColumn(kId),
                             PacketColumn(kAnsw), PacketColumn(kCityId), PacketColumn(kNickname)});
  for (const FeedbackRow& row : rows) {
    // The cells must follow the column order given to the builder above, not the order of the
    // struct's members.
    builder.AddDateTime(row.logdate).AddText(row.callerno).AddNumber(row.id);
    if (row.answ) {
      builder.AddText(*row.answ);
    } else {
      builder.AddNull();
    }
    builder.AddText(row.cityid).AddText(row.nickname);
    builder.EndRow();
  }
  return builder.Build();
}

void DeclareFeedbackFields(TClientDataSet& dataSet) {
  for (const Column column : {kLogDate, kCallerNo, kId, kAnsw, kCityId}) {
    dataSet.AddField(protocol::FieldOf<TFieldDef>(protocol::Column(column)));
  }
  dataSet.AddField({"pubcity", FieldType::String,
                    protocol::Column(protocol::region_list::kCityName).size, "发布区域", true});
  dataSet.AddField(protocol::FieldOf<TFieldDef>(protocol::Column(kNickname)));
}

void FeedbackListTest::SetUp() {
  // Fields first, so that they are in place when the packet's columns arrive.
  DeclareFeedbackFields(list);
  list.SetData(FeedbackPacket(ThreeRows()));
}

}  // namespace vcl
