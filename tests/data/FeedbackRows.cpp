#include "tests/data/FeedbackRows.h"

namespace vcl {

std::vector<FeedbackRow> ThreeRows() {
  return {
      {1, "13800000001", "小明", std::nullopt, "01", TDateTime::FromParts(2024, 3, 1, 9, 30)},
      {2, "13800000002", "阿花", "您好，已处理", "05", TDateTime::FromParts(2024, 3, 2)},
      {3, "13800000003", "Bob", std::nullopt, "13", TDateTime::FromParts(2024, 3, 3, 18, 0, 5)},
  };
}

DataPacketPtr FeedbackPacket(const std::vector<FeedbackRow>& rows) {
  DataPacketBuilder builder({{"logdate", FieldType::DateTime, 0},
                             {"CallerNo", FieldType::String, 20},
                             {"id", FieldType::Float, 0},
                             {"answ", FieldType::Memo, 500},
                             {"cityid", FieldType::String, 4},
                             {"nickname", FieldType::String, 40}});
  for (const FeedbackRow& row : rows) {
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
  dataSet.AddField({"logdate", FieldType::DateTime, 0, {}, false});
  dataSet.AddField({"callerno", FieldType::String, 20, {}, false});
  dataSet.AddField({"id", FieldType::Float, 0, {}, false});
  dataSet.AddField({"answ", FieldType::Memo, 500, {}, false});
  dataSet.AddField({"cityid", FieldType::String, 4, {}, false});
  dataSet.AddField({"pubcity", FieldType::String, 20, "发布区域", true});
  dataSet.AddField({"nickname", FieldType::String, 40, {}, false});
}

void FeedbackListTest::SetUp() {
  DeclareFeedbackFields(list);
  list.SetData(FeedbackPacket(ThreeRows()));
}

}  // namespace vcl
