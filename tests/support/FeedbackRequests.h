#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/RequestProtocol.h"

// Request texts as the feedback module sends them, for tests that drive a
// server session directly.
namespace feedback_requests {

// Every entry from 2000 to 2099, no other filter, asked by `worker`.
inline std::string QueryAll(std::string_view worker) {
  const std::string w(worker);
  return "0~~2000-01-01 00:00:00~2099-12-31 23:59:59~0~0~~0~00~" + w + "~" + w;
}

inline std::string Reply(std::string_view answ, std::string_view region, std::string_view worker,
                         std::int64_t id) {
  return std::string(answ) + protocol::kSeparator + std::string(region) + protocol::kSeparator +
         std::string(worker) + protocol::kSeparator + std::to_string(id);
}

inline std::string Delete(std::int64_t id) { return std::to_string(id); }

}  // namespace feedback_requests
