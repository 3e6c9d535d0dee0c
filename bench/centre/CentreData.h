#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/demo/DemoRegions.h"
#include "server/store/SeedData.h"

namespace centre_bench {

// The thirteen regions an operator can filter by, in the filter's order
// (position 1 is cityid "01"), and the province-wide publishing region: the
// demo province's (server/demo/DemoRegions.h).
struct CentreRegion {
  std::string_view cityid;
  std::string_view cityname;
  int weight;  // share of the subscribers, in percent
};
const std::vector<CentreRegion>& CentreRegions();
inline constexpr std::string_view kProvinceRegion = server::DemoProvinceRegion().cityid;

// A year of a centre's messages up to `now`: entries in arrival order
// (ids rise with the date), from subscribers spread over the regions by
// their weight and a few numbers that are no subscriber. Messages run from
// a line to a few paragraphs; old ones are nearly all answered, the last
// week's mostly not. The same arguments give the same rows.
server::SeedData CentreSeedData(std::int64_t entries, vcl::TDateTime now);

// The operators of the benchmark: worker numbers 8101, 8102, ..., each with
// a home region and a login role ("centre_8101"). They come in groups of
// `alike` on one region: side by side, a pair, one on each store.
struct CentreOperator {
  server::SeedData::Operator op;
  std::string password;
  int regionPosition;  // 1..13, the region the operator works on
};
std::vector<CentreOperator> CentreOperators(int count, int alike = 1);

// A reply as an operator writes one: greeting and some sentences, varied by
// `draw`; never holds the request separator.
std::string ReplyText(std::string_view nickname, std::uint32_t draw);

}  // namespace centre_bench
