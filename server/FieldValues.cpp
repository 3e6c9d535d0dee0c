/*
 * Turns the single text values of a request into typed ones, or throws RequestError.
 */
#include "server/FieldValues.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/data/TextRules.h"
#include "server/FeedbackServer.h"
#include "server/ValueLimits.h"

namespace server {

namespace {

// Ids reach the module as floating-point numbers; up to 15 digits they stay exact.
constexpr std::size_t kMaxIdDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ParseSwitch(std::string_view what, std::string_view value) {
  if (value == "1") return true;
  if (value == "0") return false;
  throw RequestError(std::string(what) + "的值" + Quoted(value) + "无效，应为 0 或 1");
}

vcl::TDateTime ParseDateTime(std::string_view what, std::string_view value) {
  vcl::TDateTime parsed;
  if (!vcl::TryStrToDateTime(value, parsed)) {
    throw RequestError(std::string(what) + Quoted(value) + "不是有效的日期时间");
  }
  return parsed;
}

std::int64_t ParseEntryId(std::string_view value) {
  // Empty needs its own test: all_of holds for no characters, so an empty value would otherwise
  // pass as id 0.
  if (value.empty()) throw RequestError("缺少用户心语编号");
  std::int64_t id = 0;
  if (value.size() > kMaxIdDigits || !std::all_of(value.begin(), value.end(), IsDigit)) {
    throw RequestError("用户心语编号" + Quoted(value) + "无效，应为整数");
  }
  // The result goes unchecked because only 1 to 15 plain digits, with no sign, get this far, and
  // they fit 64 bits; "007" reads as 7.
  std::from_chars(value.data(), value.data() + value.size(), id);
  return id;
}

void RequireSessionWorker(std::string_view value, std::string_view sessionWorker) {
  // Compared as text, so "08001" does not match "8001".
  if (value == sessionWorker) return;
  throw RequestError("请求中的工号" + Quoted(value) + "与当前登录工号" + Quoted(sessionWorker) +
                     "不一致");
}

}  // namespace server
