#include <gtest/gtest.h>

#include "server/ParameterText.h"

namespace {

TEST(ServerParameterText, SplitsOnTheSeparatorKeepingEmptyFields) {
  using Fields = std::vector<std::string>;
  const struct {
    const char* text;
    Fields fields;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a~", {"a", ""}},
      {"~", {"", ""}},
      {"~~a~~", {"", "", "a", "", ""}},
      {"您好~05~8001~42", {"您好", "05", "8001", "42"}},
      {" 好 \r\n~~8001~7", {" 好 \r\n", "", "8001", "7"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(server::SplitParameters(c.text), c.fields) << '"' << c.text << '"';
  }
}

}  // namespace
