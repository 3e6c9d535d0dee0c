#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace server {

struct Region {
  std::string cityid;
  std::string cityname;
};

struct Profile {
  std::string name, level, sex, brand, county, homeCityName;
};

// What the entries refer to: the regions a reply is published in, and the
// subscribers' profiles.
class Directory {
 public:
  // Regions ordered by id.
  virtual std::vector<Region> Regions() = 0;
  virtual bool RegionExists(std::string_view cityid) = 0;
  virtual std::optional<Profile> FindProfile(std::string_view callerno) = 0;

 protected:
  ~Directory() = default;
};

}  // namespace server
