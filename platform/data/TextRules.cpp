/*
 * Turns dates, times and floating-point numbers into text and back. FormatPattern and ParsePattern
 * both walk a pattern with TokenAt, so writing and reading split it into the same tokens. The
 * patterns come from the shared FormatSettings at the time of the call, so a change there shows in
 * the next conversion. ParseDateTime reports failure as an empty optional, which StrToDate and
 * StrToDateTime turn into EConvertError and TryStrToDateTime into false.
 */
#include "platform/data/TextRules.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

#include "platform/data/Errors.h"

namespace vcl {
namespace {

// Without the cast, where char is signed, the bytes of Chinese text in UTF-8 would be negative and
// count as blanks, and Trim would cut them off.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Writes `value` with at least `width` digits (zero-padded).
void AppendNumber(std::string& out, int value, int width) {
  char digits[16];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  for (auto length = result.ptr - digits; length < width; ++length) out += '0';
  out.append(digits, result.ptr);
}

bool StartsWith(std::string_view text, std::size_t pos, std::string_view token) {
  // substr shortens itself at the end of the text, so a token running past it compares unequal;
  // pos itself must not lie beyond the end.
  return text.substr(pos, token.size()) == token;
}

// Calendar and clock parts a pattern names; a part the pattern leaves out
// keeps its default.
struct PatternParts {
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool twoDigitYear = false;
};

// The tokens both directions of a pattern know, longest first so that "yyyy"
// wins over "yy" and "MM" over "M".
enum class Token { Year4, Year2, Month2, Month, Day2, Day, Hour2, Hour, Minute2, Second2, Literal };

struct TokenSpelling {
  std::string_view text;
  Token token;
};

// Matching is case-sensitive, and letters outside the table in use are literals: "mm" in a date
// pattern is copied as it stands.
constexpr TokenSpelling kDateTokens[] = {{"yyyy", Token::Year4}, {"yy", Token::Year2},
                                         {"MM", Token::Month2},  {"M", Token::Month},
                                         {"dd", Token::Day2},    {"d", Token::Day}};
constexpr TokenSpelling kTimeTokens[] = {
    {"hh", Token::Hour2}, {"h", Token::Hour}, {"mm", Token::Minute2}, {"ss", Token::Second2}};

template <std::size_t N>
Token TokenAt(std::string_view pattern, std::size_t pos, const TokenSpelling (&tokens)[N],
              std::size_t& length) {
  for (const auto& spelling : tokens) {
    if (StartsWith(pattern, pos, spelling.text)) {
      length = spelling.text.size();
      return spelling.token;
    }
  }
  // A length of 1 keeps the callers' loops moving. A character such as 年 passes as three literal
  // bytes, one after another.
  length = 1;
  return Token::Literal;
}

template <std::size_t N>
std::string FormatPattern(std::string_view pattern, const TDateTime::Parts& parts,
                          const TokenSpelling (&tokens)[N]) {
  std::string out;
  for (std::size_t pos = 0; pos < pattern.size();) {
    std::size_t length = 0;
    switch (TokenAt(pattern, pos, tokens, length)) {
      case Token::Year4:
        AppendNumber(out, parts.year, 4);
        break;
      case Token::Year2:
        AppendNumber(out, parts.year % 100, 2);
        break;
      case Token::Month2:
        AppendNumber(out, parts.month, 2);
        break;
      case Token::Month:
        AppendNumber(out, parts.month, 1);
        break;
      case Token::Day2:
        AppendNumber(out, parts.day, 2);
        break;
      case Token::Day:
        AppendNumber(out, parts.day, 1);
        break;
      case Token::Hour2:
        AppendNumber(out, parts.hour, 2);
        break;
      case Token::Hour:
        AppendNumber(out, parts.hour, 1);
        break;
      case Token::Minute2:
        AppendNumber(out, parts.minute, 2);
        break;
      case Token::Second2:
        AppendNumber(out, parts.second, 2);
        break;
      case Token::Literal:
        out += pattern[pos];
        break;
    }
    pos += length;
  }
  return out;
}

// Reads 1..maxDigits digits at `pos`.
std::optional<int> ReadNumber(std::string_view text, std::size_t& pos, int maxDigits) {
  int value = 0;
  int digits = 0;
  // The digit limit separates numbers written without a gap: "20240305" under "yyyyMMdd" reads as
  // 2024, 3 and 5.
  while (digits < maxDigits && pos < text.size() && IsDigit(text[pos])) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// Matches `pattern` at the start of text[pos..], advancing pos past it.
template <std::size_t N>
bool ParsePattern(std::string_view text, std::size_t& pos, std::string_view pattern,
                  const TokenSpelling (&tokens)[N], PatternParts& parts) {
  for (std::size_t at = 0; at < pattern.size();) {
    std::size_t length = 0;
    const Token token = TokenAt(pattern, at, tokens, length);
    std::optional<int> number;
    switch (token) {
      case Token::Year4:
        // A shorter year is taken as written: "24" under "yyyy" is the year 24, since "yy" alone
        // sets twoDigitYear.
        number = ReadNumber(text, pos, 4);
        break;
      case Token::Year2:
        number = ReadNumber(text, pos, 2);
        break;
      case Token::Literal:
        if (pos >= text.size() || text[pos] != pattern[at]) return false;
        ++pos;
        break;
      default:
        // One digit is enough for the two-digit tokens too, so "2024-3-5" fits "yyyy-MM-dd".
        // Ranges are not checked here; FromParts does that later.
        number = ReadNumber(text, pos, 2);
        break;
    }
    // By now pos and parts may be partly changed, so after a false result the caller must drop
    // them.
    if (token != Token::Literal && !number) return false;
    switch (token) {
      case Token::Year4:
        parts.year = *number;
        break;
      case Token::Year2:
        parts.year = *number;
        parts.twoDigitYear = true;
        break;
      case Token::Month2:
      case Token::Month:
        parts.month = *number;
        break;
      case Token::Day2:
      case Token::Day:
        parts.day = *number;
        break;
      case Token::Hour2:
      case Token::Hour:
        parts.hour = *number;
        break;
      case Token::Minute2:
        parts.minute = *number;
        break;
      case Token::Second2:
        parts.second = *number;
        break;
      case Token::Literal:
        break;
    }
    at += length;
  }
  return true;
}

// A two-digit year lands within 50 years either side of the current year.
int ExpandTwoDigitYear(int twoDigits) {
  // With 2024 as the current year the window starts at 1974: 80 becomes 1980, while 73 first gives
  // 1973, lies before the start and becomes 2073.
  const int windowStart = Date().Decode().year - 50;
  int year = windowStart / 100 * 100 + twoDigits;
  if (year < windowStart) year += 100;
  return year;
}

// Parses a date, optionally followed by blanks and a time; with `allowTime`
// false only the date may appear.
std::optional<TDateTime> ParseDateTime(std::string_view text, bool allowTime) {
  const TFormatSettings& settings = FormatSettings();
  const std::string trimmed = Trim(text);
  PatternParts parts;
  // A pattern without a year means the current one; the default of 0 would be refused by
  // FromParts.
  parts.year = Date().Decode().year;
  std::size_t pos = 0;
  if (!ParsePattern(trimmed, pos, settings.ShortDateFormat, kDateTokens, parts)) {
    return std::nullopt;
  }
  if (pos < trimmed.size()) {
    // At least one blank must part date and time. Trim has removed trailing blanks, so something
    // other than a blank follows them.
    if (!allowTime || !IsBlank(trimmed[pos])) return std::nullopt;
    while (pos < trimmed.size() && IsBlank(trimmed[pos])) ++pos;
    // The time must fit the whole pattern and end the text: under "hh:mm:ss", both "10:30" and
    // "10:30:00x" fail.
    if (!ParsePattern(trimmed, pos, settings.LongTimeFormat, kTimeTokens, parts) ||
        pos != trimmed.size()) {
      return std::nullopt;
    }
  }
  if (parts.twoDigitYear) parts.year = ExpandTwoDigitYear(parts.year);
  try {
    // Parts that fit the pattern can still name no real date, such as 2023-02-29; the exception
    // becomes the same empty result as a mismatch.
    return TDateTime::FromParts(parts.year, parts.month, parts.day, parts.hour, parts.minute,
                                parts.second);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

// Being noreturn, it can end StrToDate, StrToDateTime and StrToFloat without a return value after
// it. The message quotes the text as given, blanks included.
[[noreturn]] void ThrowNotValid(std::string_view text, const char* what) {
  std::string message = "“";
  message.append(text);
  message += "”不是有效的";
  message += what;
  throw EConvertError(message);
}

}  // namespace

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}

// Control characters such as tabs and line ends count as blanks; a text of nothing else gives an
// empty string.
std::string Trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

TDateTime IncMonth(TDateTime value, int months) {
  const TDateTime::Parts parts = value.Decode();
  // Counts months from year 0 so that a step across a year end needs no special case: January 2024
  // plus 1 is 24289, which splits into year 2024 and month 2.
  const int monthIndex = parts.year * 12 + (parts.month - 1) + months;
  // Rounds down below zero to keep the month in 1..12: index -1 gives year -1, month 12. FromParts
  // then refuses a year outside 1..9999.
  const int year = monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
  const int month = monthIndex - year * 12 + 1;
  const int lastDay = DaysInMonth(year, month);
  // The day is cut to the month's last: 2024-01-31 plus one month is 2024-02-29. Going back a
  // month then gives 01-29, so the step cannot be undone in general.
  return TDateTime::FromParts(year, month, parts.day < lastDay ? parts.day : lastDay, parts.hour,
                              parts.minute, parts.second, parts.msec);
}

std::string DateToStr(TDateTime value) {
  return FormatPattern(FormatSettings().ShortDateFormat, value.Decode(), kDateTokens);
}

std::string DateTimeToStr(TDateTime value) {
  const TDateTime::Parts parts = value.Decode();
  const TFormatSettings& settings = FormatSettings();
  std::string text = FormatPattern(settings.ShortDateFormat, parts, kDateTokens);
  // IsMidnight rounds as Decode does, so a value just short of midnight shows the next day with no
  // time. StrToDateTime accepts a date alone.
  if (!value.IsMidnight()) {
    text += ' ';
    text += FormatPattern(settings.LongTimeFormat, parts, kTimeTokens);
  }
  return text;
}

TDateTime StrToDate(std::string_view text) {
  // Anything after the date other than blanks is an error here, a valid time included.
  if (auto value = ParseDateTime(text, false)) return *value;
  ThrowNotValid(text, "日期");
}

TDateTime StrToDateTime(std::string_view text) {
  if (auto value = ParseDateTime(text, true)) return *value;
  ThrowNotValid(text, "日期和时间");
}

// On failure `out` keeps its former value.
bool TryStrToDateTime(std::string_view text, TDateTime& out) {
  const auto value = ParseDateTime(text, true);
  if (value) out = *value;
  return value.has_value();
}

std::string FloatToStr(double value) {
  if (value == 0.0) return "0";  // also -0
  char buffer[64];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3". A number such as 1e15
  // comes out in exponent form.
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  std::string text;
  for (const char* p = buffer; p != result.ptr; ++p) {
    if (*p == 'e') {
      // Exponent as "E15" / "E-5": no plus sign, no leading zeros.
      text += 'E';
      // For "1e-05" this steps past the 'e', keeps the minus and skips the zero, giving "1E-5".
      ++p;
      if (*p == '-') text += '-';
      if (*p == '-' || *p == '+') ++p;
      while (p + 1 != result.ptr && *p == '0') ++p;
      text.append(p, static_cast<const char*>(result.ptr));
      break;
    }
    text += static_cast<char>(*p >= 'a' && *p <= 'z' ? *p - 'a' + 'A' : *p);  // inf, nan
  }
  return text;
}

double StrToFloat(std::string_view text) {
  // The views below point into this string, so it must stay alive until the parse is done.
  const std::string trimmed = Trim(text);
  std::string_view magnitude = trimmed;
  // Setting one sign aside lets the test below look at what follows it: "+-5" leaves "-5", which
  // starts with neither digit nor point and is refused.
  if (!magnitude.empty() && (magnitude.front() == '+' || magnitude.front() == '-')) {
    magnitude.remove_prefix(1);
  }
  // from_chars takes a '-' but no '+'.
  const std::string_view number =
      !trimmed.empty() && trimmed.front() == '+' ? magnitude : std::string_view(trimmed);
  // Digits and a point, an optional exponent: no "inf", "nan", hex or second sign.
  const bool plainDecimal =
      !magnitude.empty() && (IsDigit(magnitude.front()) || magnitude.front() == '.') &&
      magnitude.find_first_not_of("0123456789.eE+-") == std::string_view::npos;
  if (plainDecimal) {
    double value = 0;
    const char* end = number.data() + number.size();
    const auto result = std::from_chars(number.data(), end, value);
    // The whole text must be used up: "1.5.2" passes the character test but stops after "1.5". A
    // number too large for a double, such as "1e999", fails through ec.
    if (result.ec == std::errc() && result.ptr == end) return value;
  }
  ThrowNotValid(text, "浮点数");
}

}  // namespace vcl
