#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/DateTime.h"

namespace server {

// Rows to fill a new store with: the demo data, a test's fixture, a
// benchmark's million entries. The home region of an entry is the one of its
// subscriber (or none, for a number that is no subscriber).
struct SeedData {
  struct Region {
    std::string cityid, cityname;
  };
  struct Operator {
    std::string staffno, name, cityid;
    std::string login;  // the database role of a store with logins; may be empty
  };
  struct Subscriber {
    std::string callerno, cityid;
  };
  struct Profile {
    std::string callerno, name, level, sex, brand, county;
  };
  struct Entry {
    std::int64_t id = 0;
    vcl::TDateTime logdate;
    std::string callerno;
    std::optional<std::string> nickname, ques, answ, cityid, staffno;
    std::optional<vcl::TDateTime> answdate;
  };
  std::vector<Region> regions{};
  std::vector<Operator> operators{};
  std::vector<Subscriber> subscribers{};
  std::vector<Profile> profiles{};
  std::vector<Entry> entries{};
  // The centre's shared reply templates.
  struct Template {
    std::string title, text;
  };
  std::vector<Template> templates{};
};

}  // namespace server
