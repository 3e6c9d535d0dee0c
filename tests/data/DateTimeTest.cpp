/*
 * Checks a date-time kept as a number of days, with the time of day as the fraction, against the
 * calendar in both directions. FromParts turns calendar parts into the number and throws for parts
 * that do not exist; Decode, DatePart and IsMidnight go back from it and throw when it is outside
 * the supported years. A fraction cannot hold most milliseconds exactly, so the way back has to
 * round, and the tests look closely at the places where that changes the hour or the day. The
 * current date and the month lengths are checked at the end.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/data/DateTime.h"
#include "platform/data/Errors.h"

namespace vcl {
namespace {

struct KnownDay {
  int year, month, day;
  double days;
};

TEST(TDateTime, CountsDaysFrom30December1899) {
  // Day 0 is 30 December 1899, so 1 January 1900 is day 2 and earlier days are negative. Whole
  // days are exact in a double, which allows plain equality below.
  const KnownDay cases[] = {{1899, 12, 30, 0},      {1899, 12, 29, -1},  {1900, 1, 1, 2},
                            {2000, 1, 1, 36526},    {2024, 3, 5, 45356}, {1, 1, 1, -693593},
                            {9999, 12, 31, 2958465}};
  for (const KnownDay& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day);
    const TDateTime value = TDateTime::FromParts(c.year, c.month, c.day);
    EXPECT_EQ(value.Value(), c.days);
    const TDateTime::Parts parts = value.Decode();
    EXPECT_EQ(parts.year, c.year);
    EXPECT_EQ(parts.month, c.month);
    EXPECT_EQ(parts.day, c.day);
  }
}

TEST(TDateTime, TimeOfDayIsTheFraction) {
  EXPECT_DOUBLE_EQ(TDateTime::FromParts(2024, 3, 5, 12).Value(), 45356.5);
  EXPECT_DOUBLE_EQ(TDateTime::FromParts(2024, 3, 5, 6).Value(), 45356.25);
  // Before day 0 the time still counts forward from the day's midnight.
  EXPECT_DOUBLE_EQ(TDateTime::FromParts(1899, 12, 29, 6).Value(), -1.25);
  // The sign belongs to the day alone: -1.25 is day -1 and a quarter day after its midnight, 06:00
  // on the 29th. Read as an ordinary sum it would be 18:00 on the 28th.
  const TDateTime::Parts parts = TDateTime(-1.25).Decode();
  EXPECT_EQ(parts.day, 29);
  EXPECT_EQ(parts.hour, 6);
}

TEST(TDateTime, RejectsPartsThatDoNotExist) {
  struct Bad {
    int year, month, day, hour, minute, second, msec;
  };
  // Each row has exactly one part out of bounds, so no other part can be the cause of the
  // exception.
  const Bad cases[] = {
      {2023, 2, 29, 0, 0, 0, 0}, {2024, 4, 31, 0, 0, 0, 0},   {2024, 13, 1, 0, 0, 0, 0},
      {2024, 0, 1, 0, 0, 0, 0},  {0, 1, 1, 0, 0, 0, 0},       {10000, 1, 1, 0, 0, 0, 0},
      {2024, 1, 0, 0, 0, 0, 0},  {2024, 1, 1, 24, 0, 0, 0},   {2024, 1, 1, 0, 60, 0, 0},
      {2024, 1, 1, 0, 0, 60, 0}, {2024, 1, 1, 0, 0, 0, 1000}, {2024, 1, 1, -1, 0, 0, 0}};
  for (const Bad& c : cases) {
    SCOPED_TRACE(testing::Message() << c.year << "-" << c.month << "-" << c.day << " " << c.hour
                                    << ":" << c.minute << ":" << c.second << "." << c.msec);
    EXPECT_THROW(TDateTime::FromParts(c.year, c.month, c.day, c.hour, c.minute, c.second, c.msec),
                 EConvertError);
  }
  EXPECT_NO_THROW(TDateTime::FromParts(2024, 2, 29, 23, 59, 59, 999));
}

TEST(TDateTime, DecodeInvertsFromPartsForEveryKindOfTime) {
  // Times spread over the day, each millisecond field exercised.
  for (int ms = 0; ms < 86'400'000; ms += 7'777'777) {
    const int hour = ms / 3'600'000;
    const int minute = ms / 60'000 % 60;
    const int second = ms / 1000 % 60;
    const int msec = ms % 1000;
    const TDateTime::Parts parts =
        TDateTime::FromParts(2031, 12, 31, hour, minute, second, msec).Decode();
    EXPECT_EQ(parts.hour, hour);
    EXPECT_EQ(parts.minute, minute);
    EXPECT_EQ(parts.second, second);
    EXPECT_EQ(parts.msec, msec);
    EXPECT_EQ(parts.day, 31);
  }
}

TEST(TDateTime, DecodeRoundsToTheMillisecond) {
  const double oneOClock = 45356.0 + 13.0 / 24.0;
  // 1e-10 of a day is about 9 microseconds, well under half a millisecond. Cutting off instead of
  // rounding would give 12:59:59.999.
  const TDateTime::Parts justBefore = TDateTime(oneOClock - 1e-10).Decode();
  EXPECT_EQ(justBefore.hour, 13);
  EXPECT_EQ(justBefore.minute, 0);
  EXPECT_EQ(justBefore.second, 0);
  EXPECT_EQ(justBefore.msec, 0);

  // A hair before midnight is the next day's midnight, not 23:59:59.999.
  const TDateTime almostNextDay(45356.0 + 1.0 - 1e-10);
  const TDateTime::Parts next = almostNextDay.Decode();
  EXPECT_EQ(next.day, 6);
  EXPECT_EQ(next.hour, 0);
  EXPECT_TRUE(almostNextDay.IsMidnight());
  // DatePart has to round as Decode does; dropping the fraction would give 45356, a day before the
  // one decoded above.
  EXPECT_EQ(almostNextDay.DatePart().Value(), 45357.0);
}

TEST(TDateTime, DatePartAndMidnight) {
  const TDateTime afternoon = TDateTime::FromParts(2024, 3, 5, 15, 30);
  EXPECT_EQ(afternoon.DatePart(), TDateTime::FromParts(2024, 3, 5));
  EXPECT_FALSE(afternoon.IsMidnight());
  EXPECT_TRUE(afternoon.DatePart().IsMidnight());
  // One millisecond is the smallest step that counts, and it is enough to stop being midnight.
  EXPECT_FALSE(TDateTime::FromParts(2024, 3, 5, 0, 0, 0, 1).IsMidnight());
}

// The years 1 to 9999, as FromParts makes them; beyond them, and for NaN
// and the infinities, decoding refuses instead of computing a calendar day
// from a number that does not fit one.
TEST(TDateTime, RangeIsTheYearsOneTo9999) {
  const TDateTime first = TDateTime::FromParts(1, 1, 1);
  const TDateTime last = TDateTime::FromParts(9999, 12, 31, 23, 59, 59, 999);
  EXPECT_TRUE(TDateTime::InRange(first.Value()));
  EXPECT_TRUE(TDateTime::InRange(last.Value()));
  EXPECT_EQ(first.Decode().year, 1);
  EXPECT_EQ(last.Decode().year, 9999);
  // NaN is false in every ordering comparison, so a check for "below the first or above the last"
  // would let it through; the range has to be tested from the inside.
  const double outside[] = {first.Value() - 1.0,
                            last.Value() + 1.0,
                            1e300,
                            -1e300,
                            std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity()};
  for (const double days : outside) {
    EXPECT_FALSE(TDateTime::InRange(days)) << days;
    EXPECT_THROW(TDateTime(days).Decode(), EConvertError) << days;
    EXPECT_THROW(TDateTime(days).DatePart(), EConvertError) << days;
    EXPECT_THROW(TDateTime(days).IsMidnight(), EConvertError) << days;
  }
}

TEST(TDateTime, TodayIsTheMidnightOfNow) {
  const TDateTime today = Date();
  const TDateTime now = Now();
  EXPECT_TRUE(today.IsMidnight());
  EXPECT_LE(today, now);
  // Both values count days, so their difference is the part of today that has passed.
  EXPECT_LT(now.Value() - today.Value(), 1.0);
}

TEST(DaysInMonth, FollowsTheGregorianLeapRule) {
  struct Case {
    int year, month, days;
  };
  // 1900 is divisible by 100 but not by 400 and has no leap day; 2000 has one. A month that does
  // not exist gives 0 and does not throw.
  const Case cases[] = {{2023, 2, 28}, {2024, 2, 29}, {1900, 2, 28},  {2000, 2, 29},
                        {2024, 1, 31}, {2024, 4, 30}, {2024, 12, 31}, {2024, 13, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
  }
}

}  // namespace
}  // namespace vcl
