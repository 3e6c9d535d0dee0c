#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The live desk's parameter texts and what it tells the operator, without a
// window. Another operator is named "张三（9001）", or "工号 9001" where their
// name is not known (empty, or the number itself, as a store answers it
// then).
namespace feedback {

std::string ClaimParameters(std::string_view entryId, std::string_view workerNo, bool anyway);
std::string EndClaimParameters(std::string_view entryId, std::string_view workerNo);
// `since` is the change number of the last answer, or 0 right after a list.
std::string ChangesParameters(std::int64_t since, std::string_view workerNo);

// How long ago a claim began: "刚刚开始" under a minute, then in minutes
// ("1 分钟前开始"), from an hour on in hours and minutes.
std::string ClaimAge(std::int64_t heldSeconds);
// The question before replying to an entry another operator claims.
std::string ClaimQuestion(std::string_view workerNo, std::string_view name,
                          std::int64_t heldSeconds);

// The list's marks of a row another operator claims, replied to or deleted,
// the operator's own saved reply, and a claim's tooltip.
std::string ClaimMark(std::string_view workerNo, std::string_view name);
std::string ReplyMark(std::string_view workerNo, std::string_view name);
std::string DeleteMark(std::string_view workerNo, std::string_view name);
inline constexpr std::string_view kSavedMark = "已保存";
std::string ClaimTip(std::string_view workerNo, std::string_view name, std::int64_t heldSeconds);

// What the open reply dialog says when another operator changes its entry.
enum class ColleagueChange { Replied, Deleted, Claimed };
std::string ReplyDialogNote(ColleagueChange change, std::string_view workerNo,
                            std::string_view name);

}  // namespace feedback
