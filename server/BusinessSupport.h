#pragma once

#include <string_view>

#include "platform/data/Variant.h"

struct sqlite3;

namespace server {

inline constexpr std::string_view kBusinessSystem = "ZEBSC_BOSS";
inline constexpr std::string_view kProfileRequestCode = "20027";
// What the first profile column holds when the number has no profile.
inline constexpr std::string_view kFailureMarker = "执行失败";

// The business-support request for a subscriber's profile; the parameter text
// is "<callerno>~<worker number>". The answer is an array: 0 the status ("0"
// found, "-1" not found), 1 a note for the operator, 2 empty, 3 the profile
// packet with columns c0 name, c2 customer level, c3 sex, c19 brand, c21
// county, c22 home city, in that order. An unknown number gives one row whose
// c0 is the failure marker and whose other columns are empty.
vcl::Variant LookUpProfile(sqlite3* db, std::string_view sessionWorker, std::string_view system,
                           std::string_view requestCode, std::string_view parameters);

}  // namespace server
