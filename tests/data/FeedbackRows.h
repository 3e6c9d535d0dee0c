#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"

namespace vcl {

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

// Columns logdate, CallerNo, id, answ, cityid, nickname: the packet spells
// one name differently from the declared field on purpose.
DataPacketPtr FeedbackPacket(const std::vector<FeedbackRow>& rows);

// Declares the feedback fields in the list's order, with the calculated
// pubcity between cityid and nickname.
void DeclareFeedbackFields(TClientDataSet& dataSet);

// A record set named "cdsWebFaq" with the declared fields, loaded with ThreeRows().
class FeedbackListTest : public testing::Test {
 protected:
  void SetUp() override;
  TField& Field(const char* name) { return list.FieldByName(name); }

  TClientDataSet list{"cdsWebFaq"};
};

}  // namespace vcl
