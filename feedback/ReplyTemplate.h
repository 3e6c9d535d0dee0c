#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reply templates (常用回复) as the reply dialog uses them.
namespace feedback {

// The values a template's placeholders (protocol/ReplyTemplates.h) are
// filled with.
struct TemplateFills {
  std::string_view nickname;    // {昵称}: the subscriber's
  std::string_view workerNo;    // {工号}: the operator's
  std::string_view workerName;  // {姓名}: the operator's
};

// The template's text with every placeholder replaced by its value; any
// other text in braces stays as it is. A value is put in as it is, never
// read again for placeholders.
std::string FillTemplate(std::string_view text, const TemplateFills& fills);

// The template list request's parameter text: the operator's worker number.
std::string TemplateQueryParameters(std::string_view workerNo);
// Adding one of the operator's own templates: title, text, worker number.
std::string TemplateSaveParameters(std::string_view title, std::string_view text,
                                   std::string_view workerNo);

// What a title "分类::标题" says: the category the chooser files the
// template under, and its name there. A title without "::", or with nothing
// on one side of it, has no category and is its own name.
struct TemplateTitle {
  std::string category;
  std::string name;
};
inline constexpr std::string_view kTemplateCategoryMark = "::";
TemplateTitle SplitTemplateTitle(std::string_view title);

// The title proposed for a reply kept as a template: its first clause (up
// to the first punctuation that ends one), runs of white space as one
// space, cut to at most `maxChars` characters (Unicode characters, as the
// server counts them, never half of one).
std::string ProposedTemplateTitle(std::string_view text, std::size_t maxChars);

}  // namespace feedback
