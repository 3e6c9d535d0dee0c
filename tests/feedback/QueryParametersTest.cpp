/*
 * Checks how a query filter becomes one text of eleven values joined by "~", and how the region
 * position inside it becomes a code. A value is known only by its place, so whole strings are
 * compared. The dates go through the process-wide short date pattern, which the fixture sets
 * before each test, and a filter text that contains the separator is refused.
 */
#include <gtest/gtest.h>

#include "feedback/QueryParameters.h"
#include "platform/data/Errors.h"
#include "platform/data/TextRules.h"

namespace {

using feedback::QueryFilter;
using vcl::TDateTime;

class QueryParametersTest : public ::testing::Test {
 protected:
  // One test below switches the pattern, so each test begins by setting it again.
  void SetUp() override { vcl::FormatSettings().ShortDateFormat = "yyyy-MM-dd"; }
};

TEST_F(QueryParametersTest, CityCodeIsThePositionInTwoDigits) {
  const struct {
    int position;
    // Padding applies to the printed text: 5 becomes 05, while -1 already has two characters and
    // stays as it is.
    const char* code;
  } cases[] = {{0, "00"}, {5, "05"}, {9, "09"}, {13, "13"}, {-1, "-1"}};
  for (const auto& c : cases) {
    EXPECT_EQ(feedback::CityCode(c.position), c.code) << c.position;
  }
}

TEST_F(QueryParametersTest, ElevenValuesFromTheFilters) {
  const TDateTime may1 = TDateTime::FromParts(2026, 5, 1, 14, 30, 5);
  const TDateTime may31 = TDateTime::FromParts(2026, 5, 31, 9, 0, 0);
  // The phone, worker number and region filters each take two places, a 0 or 1 telling whether the
  // filter is set and then its value. In the trimmed case " 13800000001 " gives 1~13800000001,
  // false gives 0, " 8002" gives 1~8002 and position 5 gives 1~05. Only position 0 counts as no
  // region filter, so -1 yields 1~-1. The times of may1 and may31 are replaced by the start and
  // end of the day.
  const struct {
    const char* what;
    QueryFilter filter;
    const char* expected;
  } cases[] = {
      {"defaults",
       {"", may1, may31, true, "", 0, "8001", "8001"},
       "0~~2026-05-01 00:00:00~2026-05-31 23:59:59~1~0~~0~00~8001~8001"},
      {"spaces-only filters count as empty",
       {"   ", may1, may31, true, " \t ", 0, "8001", "8001"},
       "0~~2026-05-01 00:00:00~2026-05-31 23:59:59~1~0~~0~00~8001~8001"},
      {"phone and worker number trimmed",
       {" 13800000001 ", may1, may31, false, " 8002", 5, "8001", "8001"},
       "1~13800000001~2026-05-01 00:00:00~2026-05-31 23:59:59~0~1~8002~1~05~8001~8001"},
      {"last region position",
       {"", may1, may31, true, "", 13, "8001", "8001"},
       "0~~2026-05-01 00:00:00~2026-05-31 23:59:59~1~0~~1~13~8001~8001"},
      {"nothing selected in the region filter",
       {"", may1, may31, true, "", -1, "8001", "8001"},
       "0~~2026-05-01 00:00:00~2026-05-31 23:59:59~1~0~~1~-1~8001~8001"},
      {"equal dates keep the fixed times",
       {"", may31, may31, true, "", 0, "8001", "8001"},
       "0~~2026-05-31 00:00:00~2026-05-31 23:59:59~1~0~~0~00~8001~8001"},
      {"each worker number answer in its place",
       {"", may1, may31, true, "", 0, "8001", "8009"},
       "0~~2026-05-01 00:00:00~2026-05-31 23:59:59~1~0~~0~00~8001~8009"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feedback::QueryParameters(c.filter), c.expected) << c.what;
  }
}

TEST_F(QueryParametersTest, DatesFollowTheShortDateSetting) {
  // The setting reaches only the date parts: 2 January becomes 2026/1/2, and the fixed times
  // follow unchanged.
  vcl::FormatSettings().ShortDateFormat = "yyyy/M/d";
  QueryFilter filter{
      "", TDateTime::FromParts(2026, 1, 2), TDateTime::FromParts(2026, 2, 3), true, "", 0, "1",
      "1"};
  EXPECT_EQ(feedback::QueryParameters(filter),
            "0~~2026/1/2 00:00:00~2026/2/3 23:59:59~1~0~~0~00~1~1");
}

TEST_F(QueryParametersTest, SeparatorInAFilterIsRefusedNamingTheField) {
  const TDateTime day = TDateTime::FromParts(2026, 5, 1);
  // A separator inside a value would push the later values one place along: "138~1" would make
  // twelve values out of eleven.
  const struct {
    QueryFilter filter;
    const char* field;
  } cases[] = {
      {{"138~1", day, day, true, "", 0, "8001", "8001"}, "“手机号码”"},
      {{"", day, day, true, "80~01", 0, "8001", "8001"}, "“工号”"},
  };
  for (const auto& c : cases) {
    try {
      feedback::QueryParameters(c.filter);
      ADD_FAILURE() << "no refusal for " << c.field;
    } catch (const vcl::EConvertError& e) {
      EXPECT_NE(std::string(e.what()).find(c.field), std::string::npos) << e.what();
    }
  }
}

}  // namespace
