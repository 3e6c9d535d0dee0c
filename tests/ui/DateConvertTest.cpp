/*
 * Tests the conversion between Qt dates and the record set's date-time values. Each sample date is
 * converted, taken apart into year, month and day, and converted back.
 */
#include <gtest/gtest.h>

#include <QDate>

#include "platform/ui/DateConvert.h"

namespace {

struct DateCase {
  const char* name;
  QDate date;
};

class DateConvert : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateConvert, PickerDateAndRecordSetDateRoundTrip) {
  const QDate date = GetParam().date;
  const vcl::TDateTime value = vcl::FromQDate(date);
  const vcl::TDateTime::Parts parts = value.Decode();
  EXPECT_EQ(parts.year, date.year());
  EXPECT_EQ(parts.month, date.month());
  EXPECT_EQ(parts.day, date.day());
  // A plain date carries no time of day, so the converted value must fall exactly on midnight.
  EXPECT_TRUE(value.IsMidnight());
  EXPECT_EQ(vcl::ToQDate(value), date);
}

// The samples lie on both sides of 30 December 1899 and include that day itself.
INSTANTIATE_TEST_SUITE_P(Dates, DateConvert,
                         ::testing::Values(DateCase{"Epoch", QDate(1899, 12, 30)},
                                           DateCase{"LeapDay", QDate(2024, 2, 29)},
                                           DateCase{"YearEnd", QDate(2023, 12, 31)},
                                           DateCase{"Early", QDate(1753, 1, 1)}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(DateConvertTime, PickerDateDropsTheTimeOfDay) {
  // One second before midnight shows that the time is cut off and not rounded up to 6 March.
  const vcl::TDateTime evening = vcl::TDateTime::FromParts(2024, 3, 5, 23, 59, 59);
  EXPECT_EQ(vcl::ToQDate(evening), QDate(2024, 3, 5));
}

}  // namespace
