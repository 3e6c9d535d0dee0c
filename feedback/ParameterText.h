#pragma once

#include <array>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace feedback {

// One value of a parameter text with the name the operator knows it by.
struct NamedValue {
  std::string_view name;
  std::string_view value;
};

// The operator-facing refusal for a value that holds the separator.
std::string SeparatorRefusal(std::string_view name);
bool ContainsSeparator(std::string_view value);
// The operator-facing refusal for a value holding something that is no
// character.
std::string InvalidCharacterRefusal(std::string_view name);

// Joins the values with "~", in order, without quoting or escaping. A value
// holding "~" would shift every field after it, so it is refused with
// vcl::EConvertError naming the value before anything is sent.
std::string JoinParameters(std::initializer_list<NamedValue> values);

// The same for a whole request: `values[i]` is the request's value number i,
// refused under `names[i]`.
std::string JoinRequest(std::span<const std::string_view> names,
                        std::span<const std::string> values);

template <std::size_t N>
std::string JoinRequest(const std::array<std::string_view, N>& names,
                        const std::array<std::string, N>& values) {
  return JoinRequest(std::span<const std::string_view>(names),
                     std::span<const std::string>(values));
}

}  // namespace feedback
