#pragma once

#include <string_view>

#include "platform/data/Variant.h"

struct sqlite3;

namespace server {

inline constexpr std::string_view kUserIdeaQueryFlag = "USER_IDEA_QUERY";
inline constexpr std::string_view kRegionQueryFlag = "USER_IDEA_CITY_QUERY";
inline constexpr std::string_view kUserIdeaUpdateFlag = "USER_IDEA_UPDATE";
inline constexpr std::string_view kUserIdeaDeleteFlag = "USER_IDEA_DELETE";

// One request of a worker the store knows, as a handler receives it.
struct Request {
  sqlite3* db;
  std::string_view workerNo;  // the session's
  std::string_view flag;
  std::string_view parameters;
};

// One handler per server flag; each checks its own values.
vcl::Variant QueryUserIdeas(const Request& request);  // "USER_IDEA_QUERY"
vcl::Variant QueryRegions(const Request& request);    // "USER_IDEA_CITY_QUERY"
void UpdateUserIdea(const Request& request);          // "USER_IDEA_UPDATE"
void DeleteUserIdea(const Request& request);          // "USER_IDEA_DELETE"

}  // namespace server
