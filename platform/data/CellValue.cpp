/*
 * Converts cells between typed values and field text. ParseCell turns entered text into the
 * alternative that suits the field type, ViewOf lends a stored value without copying its text, and
 * FormatCell and CellTextEquals read such views. Float and DateTime share the double alternative,
 * so a value alone does not tell how to print it and the field type must travel with it.
 */
#include "platform/data/CellValue.h"

#include <charconv>
#include <type_traits>

#include "platform/data/AsciiCase.h"
#include "platform/data/Errors.h"
#include "platform/data/TextRules.h"

namespace vcl {
namespace {

[[noreturn]] void ThrowNotValid(const std::string& text, const char* what) {
  throw EConvertError("“" + text + "”不是有效的" + what);
}

std::int64_t ParseInteger(const std::string& text) {
  const std::string trimmed = Trim(text);
  std::string_view digits = trimmed;
  // std::from_chars takes a leading minus but no plus, so "+12" is handed over as "12".
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  std::int64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto result = std::from_chars(digits.data(), end, value);
  // Parsing must succeed and use up the text: "12a" stops at the "a", and a number beyond 64 bits
  // sets an error code, so both throw.
  if (digits.empty() || result.ec != std::errc() || result.ptr != end) {
    ThrowNotValid(text, "整数");
  }
  return value;
}

bool ParseBoolean(const std::string& text) {
  const std::string trimmed = Trim(text);
  if (EqualsIgnoringAsciiCase(trimmed, "True")) return true;
  if (EqualsIgnoringAsciiCase(trimmed, "False")) return false;
  ThrowNotValid(text, "布尔值");
}

}  // namespace

CellView ViewOf(const CellValue& value) {
  return std::visit(
      [](const auto& held) -> CellView {
        if constexpr (std::is_same_v<std::decay_t<decltype(held)>, std::string>) {
          // The view points into `value`, which must outlive it unchanged.
          return std::string_view(held);
        } else {
          return held;
        }
      },
      value);
}

std::string FormatCell(FieldType type, const CellView& value) {
  if (const auto* text = std::get_if<std::string_view>(&value)) return std::string(*text);
  if (const auto* real = std::get_if<double>(&value)) {
    return type == FieldType::DateTime ? DateTimeToStr(TDateTime(*real)) : FloatToStr(*real);
  }
  if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
  if (const auto* boolean = std::get_if<bool>(&value)) return *boolean ? "True" : "False";
  return {};
}

CellValue ParseCell(FieldType type, const std::string& text) {
  const bool blank = Trim(text).empty();
  switch (type) {
    case FieldType::String:
    case FieldType::Memo:
      // Text is kept untrimmed, even when blank: two spaces stay two spaces here, but become null
      // in an integer field.
      return text;
    case FieldType::Float:
      return blank ? CellValue() : CellValue(StrToFloat(text));
    case FieldType::DateTime:
      return blank ? CellValue() : CellValue(StrToDateTime(text).Value());
    case FieldType::Integer:
      return blank ? CellValue() : CellValue(ParseInteger(text));
    case FieldType::Boolean:
      return blank ? CellValue() : CellValue(ParseBoolean(text));
  }
  return {};
}

bool CellTextEquals(FieldType type, const CellView& value, std::string_view text) {
  if (const auto* held = std::get_if<std::string_view>(&value)) return *held == text;
  // Null equals only empty text, matching the "" that FormatCell gives for it.
  if (std::holds_alternative<std::monostate>(value)) return text.empty();
  return FormatCell(type, value) == text;
}

}  // namespace vcl
