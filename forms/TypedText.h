#pragma once

#include <QString>
#include <string>
#include <string_view>

// What the operator typed into a box, as the UTF-8 the requests carry.
// Text that is no sequence of characters (half of a four-byte character, as
// broken clipboard data may hold) has no UTF-8: it is refused with
// vcl::EConvertError naming the box (`name`), instead of going out altered.
std::string TypedText(const QString& text, std::string_view name);
