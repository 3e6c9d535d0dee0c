#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "protocol/ListShape.h"

namespace vcl {

// The feedback list's columns, by the names the record-set tests use.
using namespace protocol::feedback_list;
using protocol::Name;

// A column of the feedback list as the server's packet declares it.
ColumnDef PacketColumn(Column column);
// The name in capitals: the record set finds fields ignoring ASCII case.
std::string Upper(std::string_view name);

// A small feedback list for the record-set tests.
struct FeedbackRow {
  double id;
  std::string callerno;
  std::string nickname;
  std::optional<std::string> answ;  // null while unanswered
  std::string cityid;
  TDateTime logdate;
};

// Rows with ids 1, 2 and 3 (2 answered, logged at midnight).
std::vector<FeedbackRow> ThreeRows();

// Columns logdate, callerno, id, answ, cityid, nickname, with callerno in
// capitals: the packet spells one name differently from the declared field on
// purpose.
DataPacketPtr FeedbackPacket(const std::vector<FeedbackRow>& rows);

// Declares the feedback fields in the list's order, with the calculated
// pubcity between cityid and nickname.
void DeclareFeedbackFields(TClientDataSet& dataSet);

// A record set named "cdsWebFaq" with the declared fields, loaded with ThreeRows().
class FeedbackListTest : public testing::Test {
 protected:
  void SetUp() override;
  TField& Field(std::string_view name) { return list.FieldByName(name); }
  TField& Field(Column column) { return list.FieldByName(Name(column)); }

  TClientDataSet list{"cdsWebFaq"};
};

}  // namespace vcl
