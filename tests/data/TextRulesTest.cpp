/*
 * Runs tables of input and expected output through the functions that trim text, shift dates by
 * months, and turn dates and floating-point numbers into text and back. The date conversions read
 * their pattern from the process-wide FormatSettings, so the tests that set it use a fixture which
 * puts the settings back; the trimming, month and number tests do without it. Several tests feed a
 * writer's output to its reader, so a change to one side has to be matched on the other. Text that
 * cannot be read must raise EConvertError quoting that text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/data/Errors.h"
#include "platform/data/TextRules.h"

namespace vcl {
namespace {

// Restores the process-wide format settings after each test.
class TextRulesTest : public testing::Test {
 protected:
  void TearDown() override { FormatSettings() = saved_; }

 private:
  // Copied when the fixture object is built, which googletest does anew for each test before its
  // body runs, so it holds the settings from before the test touched the pattern.
  TFormatSettings saved_ = FormatSettings();
};

TEST(Trim, RemovesSpacesAndControlCharactersAtBothEndsOnly) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  // Every byte up to and including the space, 0x20, is cut from the ends. UTF-8 bytes of Chinese
  // text are 0x80 and above, so the comparison has to be unsigned: as signed chars they would be
  // negative, count as below the space, and 中文 would be trimmed away.
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {"  abc  ", "abc"},
      {"\t\r\n abc\n\t", "abc"},
      {"\x01\x1f"
       "abc"
       "\x7f",
       "abc\x7f"},  // DEL is above the space
      {"     ", ""},
      {"\t\n", ""},
      {" a  b ", "a  b"},
      {" 中文 ", "中文"},
      {"\xe3\x80\x80中\xe3\x80\x80", "\xe3\x80\x80中\xe3\x80\x80"},  // ideographic space stays
      {"13800138000 ", "13800138000"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Trim(c.text), c.trimmed) << '"' << c.text << '"';
  }
}

TEST(IncMonth, ClampsTheDayToTheEndOfTheNewMonth) {
  struct Case {
    int year, month, day, shift;
    int wantYear, wantMonth, wantDay;
  };
  // The day moves only when the new month is too short for it. For 2024-05-31 and -13, twelve
  // months back is May 2023, one more is April, and 31 becomes 30. February 1900 ends on the 28th
  // but February 2000 on the 29th, because a century year is a leap year only when 400 divides it.
  const Case cases[] = {
      {2024, 3, 31, -1, 2024, 2, 29},  {2023, 3, 31, -1, 2023, 2, 28},
      {2023, 1, 31, 1, 2023, 2, 28},   {2024, 1, 31, 1, 2024, 2, 29},
      {2024, 5, 31, 1, 2024, 6, 30},   {2024, 3, 15, -1, 2024, 2, 15},
      {2024, 1, 15, -1, 2023, 12, 15}, {2023, 12, 15, 1, 2024, 1, 15},
      {2024, 5, 31, -13, 2023, 4, 30}, {2020, 2, 29, 12, 2021, 2, 28},
      {2020, 2, 29, 48, 2024, 2, 29},  {2024, 8, 31, -30, 2022, 2, 28},
      {1900, 3, 31, -1, 1900, 2, 28},  {2000, 3, 31, -1, 2000, 2, 29},
      {2024, 6, 10, 0, 2024, 6, 10},   {2024, 1, 1, -25, 2021, 12, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.year << "-" << c.month << "-" << c.day << " " << c.shift << " months");
    const TDateTime::Parts got =
        IncMonth(TDateTime::FromParts(c.year, c.month, c.day), c.shift).Decode();
    EXPECT_EQ(got.year, c.wantYear);
    EXPECT_EQ(got.month, c.wantMonth);
    EXPECT_EQ(got.day, c.wantDay);
  }
}

TEST(IncMonth, KeepsTheTimeOfDay) {
  // This date needs its day clamped, from 31 March to 29 February, so the time is shown to survive
  // to the millisecond even when the day changes.
  const TDateTime::Parts got =
      IncMonth(TDateTime::FromParts(2024, 3, 31, 17, 45, 12, 250), -1).Decode();
  EXPECT_EQ(got.day, 29);
  EXPECT_EQ(got.hour, 17);
  EXPECT_EQ(got.minute, 45);
  EXPECT_EQ(got.second, 12);
  EXPECT_EQ(got.msec, 250);
}

TEST_F(TextRulesTest, DateToStrFollowsTheShortDatePattern) {
  struct Case {
    const char* pattern;
    const char* text;
  };
  // A single M or d prints the bare number and a doubled one pads it to two digits, so March is 3
  // or 03; yy keeps the last two digits of the year. Other characters, 年 included, are copied as
  // they stand.
  const Case cases[] = {
      {"yyyy-MM-dd", "2024-03-05"}, {"yyyy/M/d", "2024/3/5"},         {"dd.MM.yy", "05.03.24"},
      {"M/d/yyyy", "3/5/2024"},     {"yyyy年M月d日", "2024年3月5日"},
  };
  // The time is there to be dropped: DateToStr must not print it, and reading the text back must
  // give midnight of the same day.
  const TDateTime value = TDateTime::FromParts(2024, 3, 5, 14, 7, 9);
  for (const Case& c : cases) {
    FormatSettings().ShortDateFormat = c.pattern;
    EXPECT_EQ(DateToStr(value), c.text) << c.pattern;
    EXPECT_EQ(StrToDate(c.text), value.DatePart()) << c.pattern;
  }
  FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  EXPECT_EQ(DateToStr(TDateTime::FromParts(2024, 11, 25)), "2024-11-25");
}

TEST_F(TextRulesTest, DateTimeToStrLeavesOutTheTimeOnlyAtExactMidnight) {
  FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  struct Case {
    TDateTime value;
    const char* text;
  };
  // Exact midnight means to the millisecond. The last case is 1 ms past it, so the time is written
  // although it reads 00:00:00, the milliseconds having no place in the text.
  const Case cases[] = {
      {TDateTime::FromParts(2024, 3, 5), "2024-03-05"},
      {TDateTime::FromParts(2024, 3, 5, 14, 7, 9), "2024-03-05 14:07:09"},
      {TDateTime::FromParts(2024, 3, 5, 0, 0, 1), "2024-03-05 00:00:01"},
      {TDateTime::FromParts(2024, 3, 5, 23, 59, 59), "2024-03-05 23:59:59"},
      {TDateTime::FromParts(2024, 3, 5, 0, 0, 0, 1), "2024-03-05 00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateTimeToStr(c.value), c.text);
  }
}

TEST_F(TextRulesTest, StrToDateTimeReadsBackWhatDateTimeToStrWrites) {
  const char* patterns[] = {"yyyy-MM-dd", "yyyy/M/d", "dd.MM.yyyy"};
  // Whole seconds only, because the text carries no milliseconds and a finer value could not come
  // back equal. The first value is midnight, so text without a time is read as well.
  const TDateTime values[] = {TDateTime::FromParts(2024, 3, 5),
                              TDateTime::FromParts(2024, 12, 31, 23, 59, 59),
                              TDateTime::FromParts(1999, 1, 1, 0, 0, 1)};
  for (const char* pattern : patterns) {
    FormatSettings().ShortDateFormat = pattern;
    for (const TDateTime value : values) {
      const std::string text = DateTimeToStr(value);
      EXPECT_EQ(StrToDateTime(text), value) << pattern << " " << text;
      // The form that returns a bool must agree with the one that throws, on the same text.
      TDateTime parsed;
      EXPECT_TRUE(TryStrToDateTime(text, parsed));
      EXPECT_EQ(parsed, value);
    }
  }
}

TEST_F(TextRulesTest, ParsingAcceptsSurroundingBlanksAndShortNumbers) {
  FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  // The pattern's MM and dd set a width for writing only; when reading, one digit is enough. The
  // next line does the same for the hour and allows two blanks before the time.
  EXPECT_EQ(StrToDate(" 2024-3-5 "), TDateTime::FromParts(2024, 3, 5));
  EXPECT_EQ(StrToDateTime("2024-03-05  9:05:00"), TDateTime::FromParts(2024, 3, 5, 9, 5));
}

TEST_F(TextRulesTest, TwoDigitYearsLandNearTheCurrentYear) {
  FormatSettings().ShortDateFormat = "dd.MM.yy";
  // Taken from the clock so that the expectation does not age: in 2031 the text is 05.03.31 and
  // must be read as 2031.
  const int thisYear = Date().Decode().year;
  const int year = StrToDate("05.03." + std::to_string(thisYear % 100)).Decode().year;
  EXPECT_EQ(year, thisYear);
}

TEST_F(TextRulesTest, TextThatIsNoDateIsAConvertErrorNamingIt) {
  FormatSettings().ShortDateFormat = "yyyy-MM-dd";
  // Between them these break the rules on calendar range, separator, hour and minute limits,
  // trailing text and a missing year. 2024-02-30 has a valid day number but no such day in that
  // month, so checking the day against 31 is not enough.
  const char* dateTimes[] = {"abc",
                             "",
                             "2024-13-01",
                             "2024-02-30",
                             "2024/03/05",
                             "2024-03-05x",
                             "2024-03-05 25:00:00",
                             "2024-03-05 10:61:00",
                             "2024-03-05 10:00:00 x",
                             "-03-05"};
  for (const char* text : dateTimes) {
    SCOPED_TRACE(text);
    try {
      StrToDateTime(text);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining texts are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& error) {
      EXPECT_NE(std::string(error.what()).find(std::string("“") + text + "”"), std::string::npos)
          << error.what();
    }
    // Starts from a known value, so a failed attempt that writes to its output argument is
    // noticed.
    TDateTime untouched(7.0);
    EXPECT_FALSE(TryStrToDateTime(text, untouched));
    EXPECT_EQ(untouched.Value(), 7.0);
  }
  try {
    StrToDate("abc");
    ADD_FAILURE() << "accepted";
  } catch (const EConvertError& error) {
    // Here the whole message is pinned, where the loop above looks only for the quoted text.
    EXPECT_STREQ(error.what(), "“abc”不是有效的日期");
  }
  // A date alone takes no time.
  EXPECT_THROW(StrToDate("2024-03-05 10:00:00"), EConvertError);
}

TEST(FloatToStr, GeneralFormatWithFifteenSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Rounding to fifteen digits turns 0.1 + 0.2, which is 0.30000000000000004, into 0.3, and the
  // sixteen digits of 1234567890123456 into 1.23456789012346E15. Plain notation runs from 0.0001
  // up to 999999999999999; 1E-5 and 1E15 already take an exponent, written without a plus sign or
  // padding zeros. Negative zero loses its sign.
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {12.0, "12"},
      {3.0, "3"},
      {100.0, "100"},
      {0.5, "0.5"},
      {-3.25, "-3.25"},
      {1234.5678, "1234.5678"},
      {0.1 + 0.2, "0.3"},
      {1E-5, "1E-5"},
      {0.0001, "0.0001"},
      {-1.5E-7, "-1.5E-7"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {1234567890123456.0, "1.23456789012346E15"},
      {1E15, "1E15"},
      {-2.5E20, "-2.5E20"},
      {1E100, "1E100"},
      {2.5E-300, "2.5E-300"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FloatToStr(c.value), c.text);
  }
}

TEST(StrToFloat, ReadsDecimalNumbers) {
  struct Case {
    const char* text;
    double value;
  };
  const Case cases[] = {{"12", 12.0}, {" 3.5 ", 3.5}, {"-0.25", -0.25},
                        {"+7", 7.0},  {"1E-5", 1E-5}, {"1e3", 1000.0},
                        {".5", 0.5},  {"5.", 5.0},    {"1.23456789012346E15", 1.23456789012346E15}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value) << c.text;
  }
}

TEST(StrToFloat, RejectsAnythingElseNamingTheText) {
  // The C library's strtod takes inf, nan and 0x10, so passing the text straight to it would not
  // be enough. A comma is no decimal separator, and at least one digit is needed: .5 and 5. are
  // numbers, a lone point is not.
  const char* cases[] = {"",    "  ",  "abc", "1,5",   "1.2.3", "inf", "nan", "0x10",
                         "--1", "+-1", "1e",  "12abc", "1 2",   "-",   "."};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    try {
      StrToFloat(text);
      ADD_FAILURE() << "accepted";
    } catch (const EConvertError& error) {
      // The text is quoted as passed in, before trimming: for two blanks the message must hold
      // both of them between the quotes.
      EXPECT_NE(std::string(error.what()).find(std::string("“") + text + "”"), std::string::npos);
    }
  }
}

TEST(FloatToStr, StrToFloatReadsItBack) {
  // Fifteen digits are enough for each of these. A longer number would not return intact:
  // 1234567890123456 is written as 1.23456789012346E15 and read as 1234567890123460.
  const double values[] = {12.0, 0.5, -3.25, 1E-5, 123456789012345.0, 98765.4321, -1E-200};
  for (const double value : values) {
    EXPECT_DOUBLE_EQ(StrToFloat(FloatToStr(value)), value) << FloatToStr(value);
  }
}

}  // namespace
}  // namespace vcl
