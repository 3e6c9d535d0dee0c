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

// "分类::标题" files a template under 分类; anything else is a name alone.
TEST(ReplyTemplate, TitleSplitsIntoCategoryAndName) {
  const struct {
    const char* title;
    const char* category;
    const char* name;
  } cases[] = {
      {"投诉::网速", "投诉", "网速"},
      {"投诉 :: 网速", "投诉", "网速"},
      {"投诉::网速::夜间", "投诉", "网速::夜间"},
      {"致谢", "", "致谢"},
      {"::网速", "", "::网速"},
      {"投诉::", "", "投诉::"},
      {"投诉:网速", "", "投诉:网速"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const feedback::TemplateTitle split = feedback::SplitTemplateTitle(c.title);
    EXPECT_EQ(split.category, c.category) << c.title;
    EXPECT_EQ(split.name, c.name) << c.title;
  }
}

// The proposed title: the first clause, white space as one space, cut by
// characters, so a character beyond the first plane stays whole or goes.
TEST(ReplyTemplate, ProposedTitleIsTheFirstClauseCutByCharacters) {
  const struct {
    const char* text;
    std::size_t maxChars;
    const char* proposed;
  } cases[] = {
      {"话费已退回，请查收短信通知。", 20, "话费已退回"},
      {"  请 重启\t\t手机  ", 20, "请 重启 手机"},
      {"\n\n网络已恢复\n如有问题请再联系", 20, "网络已恢复"},
      {"Restart your phone, please.", 20, "Restart your phone"},
      {"一二三四五六七八九十一二三四五六七八九十一二", 20,
       "一二三四五六七八九十一二三四五六七八九十"},
      {"一二三四五六七八九😀十一", 10, "一二三四五六七八九😀"},
      {"一二三四五六七八😀十一", 8, "一二三四五六七八"},
      {"abc def", 4, "abc"},
      {"", 20, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(feedback::ProposedTemplateTitle(c.text, c.maxChars), c.proposed) << c.text;
  }
}

}  // namespace
