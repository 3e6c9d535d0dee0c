#include <gtest/gtest.h>

#include "protocol/ListShape.h"
#include "tests/server/ServerFixture.h"

namespace server_test {
namespace {

using namespace protocol::region_list;
using protocol::Name;
using RegionQuery = ServerFixture;

TEST_F(RegionQuery, AnswersEveryRegionOrderedById) {
  Administration().Seed({.regions = {{"10", "丁市"}}});
  const vcl::DataPacketPtr packet =
      server_->OpenByServerFlag("USER_IDEA_CITY_QUERY", "").AsPacket();
  // The columns themselves: ListPackets.ColumnsOnTheWire.
  const struct {
    const char* cityid;
    const char* cityname;
  } expected[] = {{"01", "甲市"}, {"02", "乙市"}, {"10", "丁市"}, {"13", "丙市"}, {"99", "省公司"}};
  ASSERT_EQ(packet->RowCount(), std::size(expected));
  for (std::size_t row = 0; row < std::size(expected); ++row) {
    EXPECT_EQ(Cell(*packet, row, Name(kCityId)), expected[row].cityid);
    EXPECT_EQ(Cell(*packet, row, Name(kCityName)), expected[row].cityname);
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
