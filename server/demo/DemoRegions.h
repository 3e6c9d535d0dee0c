#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/SeedData.h"

namespace server {

// The regions of the fictional demo province, for the demo store, the
// benchmarks' stores and the tests over them: the thirteen cities an operator
// filters by, "01" to "13" in the filter's order, and the province-wide
// publishing region, which is no subscriber's home and lies outside the
// filter's range.
struct DemoRegion {
  std::string_view cityid;
  std::string_view cityname;
};
inline constexpr std::size_t kDemoCityCount = 13;
inline constexpr std::array<DemoRegion, kDemoCityCount + 1> kDemoRegions = {{
    {"01", "东州市"},
    {"02", "西岭市"},
    {"03", "南湖市"},
    {"04", "北原市"},
    {"05", "青川市"},
    {"06", "白沙市"},
    {"07", "金江市"},
    {"08", "云台市"},
    {"09", "石桥市"},
    {"10", "临溪市"},
    {"11", "长宁市"},
    {"12", "平川市"},
    {"13", "望海市"},
    {"99", "省公司"},
}};

// The cities alone, position 1 of the filter first.
constexpr std::span<const DemoRegion, kDemoCityCount> DemoCities() {
  return std::span(kDemoRegions).first<kDemoCityCount>();
}
// The province-wide region.
constexpr const DemoRegion& DemoProvinceRegion() { return kDemoRegions[kDemoCityCount]; }

// Every demo region as seed rows, the cities first.
inline std::vector<SeedData::Region> DemoRegionRows() {
  std::vector<SeedData::Region> rows;
  rows.reserve(kDemoRegions.size());
  for (const DemoRegion& region : kDemoRegions) {
    rows.push_back({std::string(region.cityid), std::string(region.cityname)});
  }
  return rows;
}

}  // namespace server
