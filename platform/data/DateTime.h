#pragma once

#include <compare>

#include "platform/data/DataExport.h"

namespace vcl {

// A point in time as whole days since 1899-12-30 plus the fraction of the day,
// the representation the record set's date-time fields and the text rules share.
class PLATFORM_DATA_EXPORT TDateTime {
 public:
  constexpr TDateTime() = default;
  constexpr explicit TDateTime(double days) : days_(days) {}

  // Throws EConvertError for a date or time that does not exist.
  static TDateTime FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0, int msec = 0);

  // Whether `days` names a moment from 0001-01-01 to 9999-12-31, the years
  // FromParts makes; NaN and the infinities do not.
  static constexpr bool InRange(double days) { return days > -693'594.0 && days < 2'958'466.0; }

  struct Parts {
    int year, month, day, hour, minute, second, msec;
  };
  // These three throw EConvertError for a value out of range.
  Parts Decode() const;

  constexpr double Value() const { return days_; }
  TDateTime DatePart() const;  // midnight of the same day
  bool IsMidnight() const;     // no time of day at all

  // The check misreads the defaulted comparison as a comparison with 0.
  friend constexpr auto operator<=>(TDateTime,
                                    TDateTime) = default;  // NOLINT(modernize-use-nullptr)

 private:
  double days_ = 0.0;
};

// Days in a month of the proleptic Gregorian calendar (month 1..12).
PLATFORM_DATA_EXPORT int DaysInMonth(int year, int month);

// Today at midnight and the present moment, in local time.
PLATFORM_DATA_EXPORT TDateTime Date();
PLATFORM_DATA_EXPORT TDateTime Now();

}  // namespace vcl
