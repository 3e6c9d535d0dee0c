#pragma once

#include <string_view>

namespace feedback {

// Whether a region id gets an entry in the region filter: it lies between
// "01" and "13", both included, in ordinal byte order (so "1" and "010" do,
// "2" and "" do not).
bool IsFilterRegion(std::string_view cityId);

}  // namespace feedback
