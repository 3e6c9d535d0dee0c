/*
 * Checks that a reply template has its known placeholders filled in one pass, and that the texts
 * for querying and saving templates are built with "~" between values, a value containing "~"
 * being refused.
 */
#include <gtest/gtest.h>

#include "feedback/ReplyTemplate.h"
#include "platform/data/Errors.h"

namespace {

// Every placeholder, any number of times, anywhere; nothing else in
// braces, and no value read again for placeholders.
TEST(ReplyTemplate, FillsEveryPlaceholderAndNothingElse) {
  const feedback::TemplateFills fills{"小明", "8001", "张三"};
  const struct {
    const char* text;
    const char* filled;
  } cases[] = {
      {"", ""},
      {"感谢您的反馈。", "感谢您的反馈。"},
      {"{昵称}，您好", "小明，您好"},
      {"客服{工号}号{姓名}为您服务", "客服8001号张三为您服务"},
      {"{昵称}{昵称}", "小明小明"},
      {"{时限}内处理，{昵称", "{时限}内处理，{昵称"},
      {"{{昵称}}", "{小明}"},
      {"{ 昵称}", "{ 昵称}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feedback::FillTemplate(c.text, fills), c.filled) << c.text;
  }
  // The nickname is itself a placeholder here. A second pass over the result would turn it into
  // 张三.
  EXPECT_EQ(feedback::FillTemplate("{昵称}", {"{姓名}", "", "张三"}), "{姓名}");
}

TEST(ReplyTemplate, ParameterTexts) {
  EXPECT_EQ(feedback::TemplateQueryParameters("8001"), "8001");
  EXPECT_EQ(feedback::TemplateSaveParameters("致谢", "谢谢", "8001"), "致谢~谢谢~8001");
  EXPECT_THROW(feedback::TemplateSaveParameters("a~b", "谢谢", "8001"), vcl::EConvertError);
}

}  // namespace
