/*
 * Holds compile-time strings and record numbers, inline so that including sources share one
 * definition.
 */
#pragma once

#include <string_view>

namespace feedback {

// The named requests of the feedback module and their fixed arguments.
inline constexpr std::string_view kQueryFlag = "USER_IDEA_QUERY";
// A std::string_view does not turn into a std::string by itself, so a call that takes a
// std::string needs an explicit conversion.
inline constexpr std::string_view kCityQueryFlag = "USER_IDEA_CITY_QUERY";
inline constexpr std::string_view kUpdateFlag = "USER_IDEA_UPDATE";
inline constexpr std::string_view kDeleteFlag = "USER_IDEA_DELETE";

inline constexpr int kFirstRecord = 1;
inline constexpr int kLastRecord = -1;

inline constexpr std::string_view kBossSystem = "ZEBSC_BOSS";
inline constexpr std::string_view kProfileRequestCode = "20027";

inline constexpr std::string_view kAcceptPhoneField = "AcceptPhone";
inline constexpr std::string_view kWorkOrderModule = "Appeal.dll";

}  // namespace feedback
