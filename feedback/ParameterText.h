#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace feedback {

// The separator of a host request's parameter text.
inline constexpr std::string_view kSeparator = "~";

// One value of a parameter text with the name the operator knows it by.
struct NamedValue {
  std::string_view name;
  std::string_view value;
};

// The operator-facing refusal for a value that holds the separator.
std::string SeparatorRefusal(std::string_view name);
bool ContainsSeparator(std::string_view value);

// Joins the values with "~", in order, without quoting or escaping. A value
// holding "~" would shift every field after it, so it is refused with
// vcl::EConvertError naming the value before anything is sent.
std::string JoinParameters(std::initializer_list<NamedValue> values);

}  // namespace feedback
