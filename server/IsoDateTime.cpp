/*
 * Converts date-times to the store's fixed-width text and back, reading the parts in turn with one
 * shared position and throwing StoreError when a part or the whole date does not hold.
 */
#include "server/IsoDateTime.h"

#include <charconv>
#include <cstdio>

#include "server/Store.h"

namespace server {

namespace {

// Reads `digits` digits at `pos` followed by `separator` (or the end when it is 0).
bool ReadPart(std::string_view text, std::size_t& pos, std::size_t digits, char separator,
              int& out) {
  if (pos + digits > text.size()) return false;
  const char* first = text.data() + pos;
  const auto [end, error] = std::from_chars(first, first + digits, out);
  // Refuses a part that stops short of its width, such as "3-" for a month.
  if (error != std::errc() || end != first + digits) return false;
  pos += digits;
  // The last part must end the text, so seconds written "02.5" are refused.
  if (separator == '\0') return pos == text.size();
  if (pos >= text.size() || text[pos] != separator) return false;
  ++pos;
  return true;
}

}  // namespace

std::string ToIsoText(vcl::TDateTime value) {
  const vcl::TDateTime::Parts p = value.Decode();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour,
                p.minute, p.second);
  return text;
}

vcl::TDateTime FromIsoText(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  std::size_t pos = 0;
  // Each call starts where the one before stopped, so the parts must stay in text order: after
  // "2024-" the position is 5.
  if (!ReadPart(text, pos, 4, '-', year) || !ReadPart(text, pos, 2, '-', month) ||
      !ReadPart(text, pos, 2, ' ', day) || !ReadPart(text, pos, 2, ':', hour) ||
      !ReadPart(text, pos, 2, ':', minute) || !ReadPart(text, pos, 2, '\0', second)) {
    throw StoreError("数据库中的时间“" + std::string(text) + "”格式不正确");
  }
  // A text of the right form can still name no real moment; the conversion error becomes a
  // StoreError, so callers meet one type.
  try {
    return vcl::TDateTime::FromParts(year, month, day, hour, minute, second);
  } catch (const vcl::EConvertError&) {
    throw StoreError("数据库中的时间“" + std::string(text) + "”不存在");
  }
}

}  // namespace server
