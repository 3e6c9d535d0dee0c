#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "protocol/ListShape.h"

// Reply templates (常用回复): the centre's shared ones, which only its
// administrator keeps, and each operator's own. Sent only to a host that
// offers kOfferReplyTemplates (protocol/Offers.h).
namespace protocol {

// Lists the shared templates and the operator's own, shared first, each in
// the order it was added. Parameter text: the operator's worker number.
inline constexpr std::string_view kTemplateQueryFlag = "USER_IDEA_TEMPLATE_QUERY";
// Adds one of the operator's own templates: title, text, worker number.
inline constexpr std::string_view kTemplateSaveFlag = "USER_IDEA_TEMPLATE_SAVE";
// Removes one of the operator's own templates: its id, worker number.
inline constexpr std::string_view kTemplateDeleteFlag = "USER_IDEA_TEMPLATE_DELETE";

enum TemplateQueryValue : std::size_t { kTemplateQueryWorkerNo, kTemplateQueryValueCount };
inline constexpr std::array<std::string_view, kTemplateQueryValueCount> kTemplateQueryValueNames = {
    "操作员工号"};

enum TemplateSaveValue : std::size_t {
  kTemplateTitle,
  kTemplateText,
  kTemplateSaveWorkerNo,
  kTemplateSaveValueCount
};
inline constexpr std::array<std::string_view, kTemplateSaveValueCount> kTemplateSaveValueNames = {
    "常用回复标题", "常用回复内容", "操作员工号"};

enum TemplateDeleteValue : std::size_t {
  kTemplateDeleteId,
  kTemplateDeleteWorkerNo,
  kTemplateDeleteValueCount
};
inline constexpr std::array<std::string_view, kTemplateDeleteValueCount> kTemplateDeleteValueNames =
    {"常用回复编号", "操作员工号"};

// The most templates of their own an operator keeps: enough for every
// reply an operator writes often (the chooser lists them, Ctrl+1…9 reach
// the first nine), few enough that the list stays short to read and send.
inline constexpr std::size_t kMaxOwnTemplates = 50;

// What the `kind` column says of a template.
inline constexpr std::string_view kSharedTemplate = "shared";
inline constexpr std::string_view kOwnTemplate = "own";

// Where a template asks for a value, filled when it is put into a reply:
// the subscriber's nickname, the operator's worker number and name.
inline constexpr std::string_view kNicknamePlaceholder = "{昵称}";
inline constexpr std::string_view kWorkerNoPlaceholder = "{工号}";
inline constexpr std::string_view kWorkerNamePlaceholder = "{姓名}";

// The answer to kTemplateQueryFlag: one row per template; `staffname`, the
// asking operator's name, is the same in every row.
namespace template_list {
enum Column : std::size_t { kId, kKind, kTitle, kText, kStaffName, kColumnCount };
inline constexpr std::array<ListColumn, kColumnCount> kColumns = {{
    {"id", ColumnKind::Float, 0},
    {"kind", ColumnKind::String, 10},
    {"title", ColumnKind::String, 20},
    {"text", ColumnKind::Memo, 500},
    {"staffname", ColumnKind::String, 40},
}};
constexpr std::string_view Name(Column column) { return kColumns[column].name; }
constexpr std::size_t MaxChars(Column column) {
  return static_cast<std::size_t>(kColumns[column].size);
}
}  // namespace template_list

}  // namespace protocol
