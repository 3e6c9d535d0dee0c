#include <gtest/gtest.h>

#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using RegionQuery = ServerFixture;

TEST_F(RegionQuery, AnswersEveryRegionOrderedById) {
  Administration().Seed({.regions = {{"10", "丁市"}}});
  const vcl::DataPacketPtr packet =
      server_->OpenByServerFlag("USER_IDEA_CITY_QUERY", "").AsPacket();
  ASSERT_EQ(packet->ColumnCount(), 2u);
  EXPECT_EQ(packet->Columns()[0].name, "cityid");
  EXPECT_EQ(packet->Columns()[0].size, 4);
  EXPECT_EQ(packet->Columns()[1].name, "cityname");
  EXPECT_EQ(packet->Columns()[1].size, 20);
  const struct {
    const char* cityid;
    const char* cityname;
  } expected[] = {{"01", "甲市"}, {"02", "乙市"}, {"10", "丁市"}, {"13", "丙市"}, {"99", "省公司"}};
  ASSERT_EQ(packet->RowCount(), std::size(expected));
  for (std::size_t row = 0; row < std::size(expected); ++row) {
    EXPECT_EQ(Cell(*packet, row, "cityid"), expected[row].cityid);
    EXPECT_EQ(Cell(*packet, row, "cityname"), expected[row].cityname);
  }
}

TEST_F(RegionQuery, TakesNoParameters) {
  for (const char* parameters : {" ", "~", "01", "8001"}) {
    try {
      server_->OpenByServerFlag("USER_IDEA_CITY_QUERY", parameters);
      ADD_FAILURE() << "accepted: " << parameters;
    } catch (const server::RequestError& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("USER_IDEA_CITY_QUERY 不带参数，实际收到“") + parameters + "”");
    }
  }
}

}  // namespace
}  // namespace server_test
