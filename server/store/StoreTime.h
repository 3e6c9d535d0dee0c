#pragma once

#include <cmath>
#include <cstdint>

#include "platform/data/DateTime.h"

namespace server {

// Stores keep a moment as whole seconds since the date-time epoch
// (1899-12-30 00:00:00, local time): a number that sorts in time order and
// converts to and from a date-time without parsing text.
inline std::int64_t ToStoreSeconds(vcl::TDateTime value) {
  return std::llround(value.Value() * 86400.0);
}
inline vcl::TDateTime FromStoreSeconds(std::int64_t seconds) {
  return vcl::TDateTime(static_cast<double>(seconds) / 86400.0);
}

}  // namespace server
