#include "feedback/ParameterText.h"

#include "platform/data/Errors.h"

namespace feedback {

std::string SeparatorRefusal(std::string_view name) {
  std::string message = "“";
  message += name;
  message += "”中不能含有字符“~”，请修改后再试。";
  return message;
}

bool ContainsSeparator(std::string_view value) {
  return value.find(kSeparator) != std::string_view::npos;
}

std::string JoinParameters(std::initializer_list<NamedValue> values) {
  std::string text;
  bool first = true;
  for (const NamedValue& v : values) {
    if (ContainsSeparator(v.value)) {
      throw vcl::EConvertError(SeparatorRefusal(v.name));
    }
    if (!first) {
      text += kSeparator;
    }
    text += v.value;
    first = false;
  }
  return text;
}

}  // namespace feedback
