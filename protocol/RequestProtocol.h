#pragma once

#include <array>
#include <cstddef>
#include <string_view>

// The request protocol between the feedback module and the feedback server:
// server flags, the separator of parameter texts, and the order of the values
// in each request. The module builds its requests from these and the server
// reads them with the same definitions.
namespace protocol {

// Parameter texts are values joined by this separator, without quoting.
inline constexpr char kSeparator = '~';

inline constexpr std::string_view kQueryFlag = "USER_IDEA_QUERY";
inline constexpr std::string_view kCityQueryFlag = "USER_IDEA_CITY_QUERY";
inline constexpr std::string_view kUpdateFlag = "USER_IDEA_UPDATE";
inline constexpr std::string_view kDeleteFlag = "USER_IDEA_DELETE";
// Sent only when offered (Offers.h): every message of one number, newest
// first; every reply one entry got, oldest first.
inline constexpr std::string_view kCallerMessagesFlag = "USER_IDEA_CALLER_MESSAGES";
inline constexpr std::string_view kReplyHistoryFlag = "USER_IDEA_REPLY_HISTORY";

// The fixed range arguments of every result-set request.
inline constexpr int kFirstRecord = 1;
inline constexpr int kLastRecord = -1;

// The business-support request for a subscriber's profile.
inline constexpr std::string_view kBossSystem = "ZEBSC_BOSS";
inline constexpr std::string_view kProfileRequestCode = "20027";
// What the profile's first column holds when the number has no profile.
inline constexpr std::string_view kProfileFailureMarker = "执行失败";
// Where the profile packet stands in the business-support answer.
inline constexpr std::size_t kProfilePacketIndex = 3;

// Host hand-offs: the common-information field and the work-order module.
inline constexpr std::string_view kAcceptPhoneField = "AcceptPhone";
inline constexpr std::string_view kWorkOrderModule = "Appeal.dll";
// Where the message text stands in the array the work-order module is run with.
inline constexpr std::size_t kWorkOrderMessageIndex = 3;

// The values of each request, in order, with the names under which a
// refusal tells the operator which value is wrong.
enum QueryValue : std::size_t {
  kPhoneSwitch,
  kPhone,
  kBegin,
  kEnd,
  kNotRepliedSwitch,
  kStaffSwitch,
  kStaffNo,
  kCitySwitch,
  kCityCode,
  kQueryWorkerNo,
  kQueryWorkerNoAgain,
  kQueryValueCount
};
inline constexpr std::array<std::string_view, kQueryValueCount> kQueryValueNames = {
    "手机号码标志", "手机号码",     "起始日期", "结束日期",   "未回复",    "工号标志",
    "工号",         "归属地市标志", "归属地市", "操作员工号", "操作员工号"};

enum UpdateValue : std::size_t {
  kReply,
  kRegion,
  kUpdateWorkerNo,
  kUpdateEntryId,
  kUpdateValueCount
};
inline constexpr std::array<std::string_view, kUpdateValueCount> kUpdateValueNames = {
    "回复", "发布区域", "操作员工号", "记录编号"};

enum DeleteValue : std::size_t { kDeleteEntryId, kDeleteValueCount };
inline constexpr std::array<std::string_view, kDeleteValueCount> kDeleteValueNames = {"记录编号"};

enum CallerMessagesValue : std::size_t { kMessagesCallerNo, kCallerMessagesValueCount };
inline constexpr std::array<std::string_view, kCallerMessagesValueCount> kCallerMessagesValueNames =
    {"手机号码"};

enum ReplyHistoryValue : std::size_t { kHistoryEntryId, kReplyHistoryValueCount };
inline constexpr std::array<std::string_view, kReplyHistoryValueCount> kReplyHistoryValueNames = {
    "记录编号"};

enum ProfileValue : std::size_t { kProfileCallerNo, kProfileWorkerNo, kProfileValueCount };
inline constexpr std::array<std::string_view, kProfileValueCount> kProfileValueNames = {
    "手机号码", "操作员工号"};

}  // namespace protocol
