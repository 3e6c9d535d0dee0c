/*
 * Turns the store's results into refusals an operator can read: success returns quietly, and the
 * other outcomes handled here throw RequestError with the reason. RequireListed yields the version
 * a session was shown, while RequireApplied and RequireUndone judge an outcome the store has
 * already produced. Neither of those two changes anything itself.
 */
#include "server/ChangeRefusal.h"

#include <cstdio>
#include <string>

#include "server/FeedbackServer.h"

namespace server {

namespace {

constexpr const char* kQueryAgain = "，请重新查询后再操作";

// "12:05" for a moment of today, "2026-12-21 12:05" for another day.
std::string When(vcl::TDateTime at) {
  const vcl::TDateTime::Parts p = at.Decode();
  char text[32];
  // Compares calendar days, not elapsed time: a moment at 23:59 read at 00:05 is shown with its
  // full date, though only six minutes have passed.
  if (at.DatePart().Value() == vcl::Date().Value()) {
    std::snprintf(text, sizeof text, "%02d:%02d", p.hour, p.minute);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", p.year, p.month, p.day, p.hour,
                  p.minute);
  }
  return text;
}

}  // namespace

std::int64_t RequireListed(ListedVersions& listed, std::int64_t id) {
  // Tests whether a version is present, not its value, so a listed version of 0 is returned too.
  if (const std::optional<std::int64_t> version = listed.Find(id)) return *version;
  throw RequestError("用户心语记录 " + std::to_string(id) + " 不在当前查询结果中" + kQueryAgain);
}

void RequireApplied(const ChangeOutcome& outcome, std::int64_t id) {
  using Kind = ChangeOutcome::Kind;
  // There is no default branch, so a new kind needs its own case; without one it would return just
  // as Applied does.
  switch (outcome.kind) {
    case Kind::Applied:
      return;
    case Kind::Missing:
      throw RequestError("用户心语记录 " + std::to_string(id) + " 不存在");
    case Kind::Replied:
      // With no worker to name, the text says only that the message has changed, leaving out who
      // and when.
      if (outcome.by.empty()) throw RequestError(std::string("该留言已有改动") + kQueryAgain);
      throw RequestError("该留言已被工号 " + outcome.by + " 于 " + When(outcome.at) + " 回复" +
                         kQueryAgain);
    case Kind::Deleted:
      throw RequestError("该留言已被工号 " + outcome.by + " 于 " + When(outcome.at) + " 删除" +
                         kQueryAgain);
    case Kind::Locked:
      throw RequestError("该留言正被工号 " + outcome.by + " 修改，请稍后再试");
    case Kind::LockedBySession:
      // Here `by` is a database role, not a worker number, hence the different wording; when it is
      // empty the text speaks of another session.
      if (outcome.by.empty()) throw RequestError("该留言正被其他会话修改，请稍后再试");
      throw RequestError("该留言正被其他数据库会话（角色 " + outcome.by + "）锁定，请稍后再试");
  }
}

void RequireUndone(const UndoOutcome& outcome, std::int64_t id) {
  using Kind = UndoOutcome::Kind;
  const std::string entry = "用户心语记录 " + std::to_string(id);
  switch (outcome.kind) {
    case Kind::Restored:
      return;
    case Kind::NotDeleted:
      throw RequestError(entry + " 没有待撤销的删除");
    case Kind::ByOther:
      throw RequestError("该留言是工号 " + outcome.by + " 于 " + When(outcome.at) +
                         " 删除的，只有删除它的操作员可以撤销，如需恢复请联系管理员");
    case Kind::TooLate:
      throw RequestError("该留言于 " + When(outcome.at) +
                         " 删除，已超过可撤销的时间，如需恢复请联系管理员");
    case Kind::Taken:
      throw RequestError(entry + " 已有留言，无法撤销删除");
  }
}

}  // namespace server
