/*
 * Builds two kinds of text from plain values, keeping no state between calls. The request builders
 * place each value in an array at its protocol index and let JoinRequest join them in that order,
 * so the protocol's constants alone decide the layout. The operator texts put a shared subject
 * phrase before a fixed verb, and those about a running claim add its age.
 */
#include "feedback/LiveDesk.h"

#include <array>

#include "feedback/ParameterText.h"
#include "protocol/LiveProtocol.h"

namespace feedback {

// A value holding "~" makes JoinRequest throw vcl::EConvertError, so callers get either a whole
// request or none.
std::string ClaimParameters(std::string_view entryId, std::string_view workerNo, bool anyway) {
  std::array<std::string, protocol::kClaimValueCount> values;
  values[protocol::kClaimEntryId] = entryId;
  values[protocol::kClaimWorkerNo] = workerNo;
  values[protocol::kClaimMode] = anyway ? protocol::kClaimAnyway : protocol::kClaimUnlessClaimed;
  return JoinRequest(protocol::kClaimValueNames, values);
}

std::string EndClaimParameters(std::string_view entryId, std::string_view workerNo) {
  std::array<std::string, protocol::kEndClaimValueCount> values;
  values[protocol::kEndClaimEntryId] = entryId;
  values[protocol::kEndClaimWorkerNo] = workerNo;
  return JoinRequest(protocol::kEndClaimValueNames, values);
}

std::string ChangesParameters(std::int64_t since, std::string_view workerNo) {
  std::array<std::string, protocol::kChangesValueCount> values;
  values[protocol::kSince] = std::to_string(since);
  values[protocol::kChangesWorkerNo] = workerNo;
  return JoinRequest(protocol::kChangesValueNames, values);
}

// Whole minutes, rounded down: 59 seconds, and likewise a negative age, take the first branch.
std::string ClaimAge(std::int64_t heldSeconds) {
  const std::int64_t minutes = heldSeconds / 60;
  if (minutes < 1) return "刚刚开始";
  if (minutes < 60) return std::to_string(minutes) + " 分钟前开始";
  // The minutes are left out on a full hour: 7200 s gives "2 小时前开始", 7500 s (125 minutes) "2 小时 5
  // 分钟前开始".
  const std::string hours = std::to_string(minutes / 60) + " 小时";
  return (minutes % 60 == 0 ? hours : hours + " " + std::to_string(minutes % 60) + " 分钟") +
         "前开始";
}

namespace {

// Another operator as the subject of a text, the verb following at once:
// "张三（9001）", or "工号 9001 " with the space a number wants before it.
std::string Subject(std::string_view workerNo, std::string_view name) {
  // Without the second test a number standing in for the name would show twice, as "9001（9001）".
  if (name.empty() || name == workerNo) return "工号 " + std::string(workerNo) + " ";
  return std::string(name) + "（" + std::string(workerNo) + "）";
}

}  // namespace

std::string ClaimQuestion(std::string_view workerNo, std::string_view name,
                          std::int64_t heldSeconds) {
  return Subject(workerNo, name) + "正在回复这条留言（" + ClaimAge(heldSeconds) + "），仍要回复吗?";
}

std::string ClaimMark(std::string_view workerNo, std::string_view name) {
  return Subject(workerNo, name) + "回复中";
}

std::string ReplyMark(std::string_view workerNo, std::string_view name) {
  return Subject(workerNo, name) + "已回复";
}

std::string DeleteMark(std::string_view workerNo, std::string_view name) {
  return "已被 " + Subject(workerNo, name) + "删除";
}

std::string ClaimTip(std::string_view workerNo, std::string_view name, std::int64_t heldSeconds) {
  return std::string(name) + "（工号 " + std::string(workerNo) + "）正在回复，" +
         ClaimAge(heldSeconds);
}

std::string ReplyDialogNote(ColleagueChange change, std::string_view workerNo,
                            std::string_view name) {
  switch (change) {
    case ColleagueChange::Replied:
      return Subject(workerNo, name) + "刚刚回复了这条留言";
    case ColleagueChange::Deleted:
      return Subject(workerNo, name) + "刚刚删除了这条留言";
    case ColleagueChange::Claimed:
      return Subject(workerNo, name) + "正在回复这条留言";
  }
  // Reached only by a value outside the three enumerators; a new one needs its own case, or its
  // note is empty.
  return {};
}

}  // namespace feedback
