#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/data/DataExport.h"
#include "platform/data/DataPacket.h"

namespace vcl {

// A record-set cell as the change log and the calculated values keep it:
// null, text (String, Memo), a real number (Float, DateTime), an integer or
// a boolean.
using CellValue = std::variant<std::monostate, std::string, double, std::int64_t, bool>;
// The same, with text viewed where it lies (in the packet or a CellValue).
using CellView = std::variant<std::monostate, std::string_view, double, std::int64_t, bool>;

PLATFORM_DATA_EXPORT CellView ViewOf(const CellValue& value);

// Field text of a value: "" for null, FloatToStr for Float, DateTimeToStr
// for DateTime, decimal for Integer, "True"/"False" for Boolean.
PLATFORM_DATA_EXPORT std::string FormatCell(FieldType type, const CellView& value);

// The value a field of `type` holds after being set to `text`. Empty text
// clears a number, date or boolean; malformed text throws EConvertError.
PLATFORM_DATA_EXPORT CellValue ParseCell(FieldType type, const std::string& text);

// Whether the value's field text equals `text`, without formatting text cells.
PLATFORM_DATA_EXPORT bool CellTextEquals(FieldType type, const CellView& value,
                                         std::string_view text);

}  // namespace vcl
