#pragma once

#include <string>
#include <string_view>

#include "platform/data/DataExport.h"
#include "platform/data/DateTime.h"

namespace vcl {

// Process-wide text settings. The application object fills the short-date
// pattern from the user's locale at start-up; whoever parses dates written by
// DateToStr reads the same setting back.
struct PLATFORM_DATA_EXPORT TFormatSettings {
  // Pattern tokens: yyyy, yy, MM, M, dd, d; anything else is copied literally.
  std::string ShortDateFormat = "yyyy-MM-dd";
  std::string LongTimeFormat = "hh:mm:ss";  // tokens hh, h, mm, ss
};
PLATFORM_DATA_EXPORT TFormatSettings& FormatSettings();

// Removes leading and trailing characters up to and including the space
// (control characters too), as bytes: UTF-8 text keeps its other characters.
PLATFORM_DATA_EXPORT std::string Trim(std::string_view text);

// Moves a date by whole calendar months; a day past the new month's end
// becomes its last day (31 March - 1 month = last day of February). The time
// of day is kept.
PLATFORM_DATA_EXPORT TDateTime IncMonth(TDateTime value, int months);

// The date in the short-date pattern.
PLATFORM_DATA_EXPORT std::string DateToStr(TDateTime value);
// Date, a space and the time in the long-time pattern; the time is left out
// when the value is exactly midnight.
PLATFORM_DATA_EXPORT std::string DateTimeToStr(TDateTime value);
// Parses texts written by DateToStr / DateTimeToStr (a time part is optional
// for the latter). Throws EConvertError naming the text when it does not fit.
PLATFORM_DATA_EXPORT TDateTime StrToDate(std::string_view text);
PLATFORM_DATA_EXPORT TDateTime StrToDateTime(std::string_view text);
PLATFORM_DATA_EXPORT bool TryStrToDateTime(std::string_view text, TDateTime& out);

// General number format with up to 15 significant digits: "12", "0.5",
// "1.23456789012346E15", "1E-5".
PLATFORM_DATA_EXPORT std::string FloatToStr(double value);
// Parses a decimal number; throws EConvertError for anything else.
PLATFORM_DATA_EXPORT double StrToFloat(std::string_view text);

}  // namespace vcl
