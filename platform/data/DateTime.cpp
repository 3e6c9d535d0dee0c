/*
 * Converts between calendar parts and a double counting days from 1899-12-30. FromParts checks the
 * parts, counts days with DaysFromCivil and adds the time of day; Decode goes back through
 * SplitDays and CivilFromDays. DatePart and IsMidnight use SplitDays as well, so they round and
 * check the range just as Decode does. Before day 0 the time is subtracted, and both directions
 * must keep to that.
 */
#include "platform/data/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "platform/data/Errors.h"

namespace vcl {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// 1899-12-30, day 0 of TDateTime, counted from 1970-01-01.
constexpr std::int64_t kEpochOffsetDays = -25'569;

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, which puts the leap day last; January and February belong to the
  // year before.
  year -= month <= 2 ? 1 : 0;
  // Rounds the 400-year block down: year -1 gives -400 / 400 = -1, where plain division would give
  // 0.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // (153 * m + 2) / 5 is the number of days before month m counted from March: April is m = 1, 155
  // / 5 = 31.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146'097 + static_cast<std::int64_t>(dayOfEra) - 719'468;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto dayOfEra = static_cast<unsigned>(days - era * 146'097);
  // Takes the leap days out before dividing by 365. The last term matters on the block's last day:
  // 146096 - 100 + 4 - 1 = 145999 gives year 399, not 400.
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0));
}

// Calendar day and millisecond of the day, rounded to the millisecond so that
// values like 0.999999999 read as the next midnight rather than 23:59:59.999.
// A negative value keeps its day in the integral part and its time of day in
// the magnitude of the fraction (-1.25 is 1899-12-29 06:00).
void SplitDays(double value, std::int64_t& day, std::int64_t& msOfDay) {
  // Comes before the casts below, which have no defined result for NaN or a huge value.
  if (!TDateTime::InRange(value)) {
    char text[64];
    std::snprintf(text, sizeof text, "日期时间值超出范围：%g", value);
    throw EConvertError(text);
  }
  const double whole = std::trunc(value);
  day = static_cast<std::int64_t>(whole);
  msOfDay = std::llround(std::fabs(value - whole) * static_cast<double>(kMsPerDay));
  // Rounding can reach a full day, which carries upward for negative values too: -1.999999999 is
  // the end of day -1 and becomes day 0.
  if (msOfDay >= kMsPerDay) {
    msOfDay -= kMsPerDay;
    ++day;
  }
}

TDateTime FromLocal(const std::tm& local, int msec) {
  return TDateTime::FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                              local.tm_min, local.tm_sec, msec);
}

}  // namespace

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

TDateTime TDateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                               int msec) {
  char text[96];
  // A month outside 1..12 is caught here as well: DaysInMonth answers 0, so no day passes.
  if (year < 1 || year > 9999 || day < 1 || day > DaysInMonth(year, month)) {
    std::snprintf(text, sizeof text, "无效的日期：%04d-%02d-%02d", year, month, day);
    throw EConvertError(text);
  }
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999) {
    std::snprintf(text, sizeof text, "无效的时间：%02d:%02d:%02d.%03d", hour, minute, second, msec);
    throw EConvertError(text);
  }
  const auto days = static_cast<double>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
      kEpochOffsetDays);
  const double time = static_cast<double>(((hour * 60 + minute) * 60 + second) * 1000 + msec) /
                      static_cast<double>(kMsPerDay);
  // 1899-12-28 18:00 is day -2 with 0.75 of a day, stored as -2.75; adding would give -1.25, a
  // time on the next day.
  return TDateTime(days < 0 ? days - time : days + time);
}

TDateTime::Parts TDateTime::Decode() const {
  std::int64_t day = 0;
  std::int64_t ms = 0;
  SplitDays(days_, day, ms);
  Parts parts{};
  CivilFromDays(day + kEpochOffsetDays, parts.year, parts.month, parts.day);
  parts.msec = static_cast<int>(ms % 1000);
  ms /= 1000;
  parts.second = static_cast<int>(ms % 60);
  ms /= 60;
  parts.minute = static_cast<int>(ms % 60);
  parts.hour = static_cast<int>(ms / 60);
  return parts;
}

TDateTime TDateTime::DatePart() const {
  std::int64_t day = 0;
  std::int64_t ms = 0;
  SplitDays(days_, day, ms);
  return TDateTime(static_cast<double>(day));
}

// Judged after rounding, so a value 0.000000001 past midnight (0.09 ms) still counts as midnight.
bool TDateTime::IsMidnight() const {
  std::int64_t day = 0;
  std::int64_t ms = 0;
  SplitDays(days_, day, ms);
  return ms == 0;
}

TDateTime Date() { return Now().DatePart(); }

TDateTime Now() {
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch = now.time_since_epoch();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto msec = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The remainder is negative for a clock set before 1970, and FromParts would refuse it.
  return FromLocal(local, msec < 0 ? 0 : msec);
}

}  // namespace vcl
