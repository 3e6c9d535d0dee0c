#include "feedback/RegionFilter.h"

namespace feedback {

bool IsFilterRegion(std::string_view cityId) {
  // std::string_view compares bytes as unsigned characters, a prefix first.
  return cityId >= std::string_view("01") && cityId <= std::string_view("13");
}

}  // namespace feedback
