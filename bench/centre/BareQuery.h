#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/DateTime.h"

struct pg_conn;

namespace centre_bench {

// The statement PostgresStore sends for the not-replied list of one home
// region, word for word: $1 and $2 the range, $3 the region.
extern const char* const kUnrepliedOfRegionStatement;

// One listed entry in plain containers.
struct BareEntry {
  std::int64_t logdateMicros = 0, id = 0, version = 0;
  std::optional<std::string> callerno, ques, answ, cityid, nickname, cityname, homeCityid, staffno;
};

// The floor of the month's query of one region: the store's statement run
// with bare libpq and read into a vector of structs, with
// no request text, checks, listed versions or data packet.
class BareQuery {
 public:
  explicit BareQuery(const std::string& conninfo);
  ~BareQuery();
  BareQuery(const BareQuery&) = delete;
  BareQuery& operator=(const BareQuery&) = delete;

  std::vector<BareEntry> UnrepliedOfRegion(vcl::TDateTime begin, vcl::TDateTime end,
                                           const std::string& cityid);

 private:
  pg_conn* conn_;
};

}  // namespace centre_bench
