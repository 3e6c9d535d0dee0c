#pragma once

#include <cstdint>
#include <string>

#include "platform/data/DateTime.h"
#include "server/store/SeedData.h"

namespace server {
class StoreAdministration;
}

namespace bench {

// `entries` feedback entries of realistic size, every one dated inside the
// feedback window's default date range (the month up to `today`), so the
// query with 未回复 unticked lists them all; regions, operators 8001 to 8005
// (logging in as op8001 … on a store with logins) and their subscribers.
// The same arguments always give the same rows.
server::SeedData BenchSeedData(int entries, vcl::TDateTime today);

// A SQLite store file holding BenchSeedData(entries, today), seeded once
// through the store itself and kept under `cacheDir` for later runs.
std::string SeededStore(const std::string& cacheDir, int entries);

// Puts an entry the benchmark deleted through the module back from the
// store's archive, leaving the store listing what it was seeded with.
class EntryKeeper {
 public:
  explicit EntryKeeper(server::StoreAdministration& store) : store_(store) {}
  void Keep(std::int64_t id) { kept_ = id; }
  void PutBack();

 private:
  server::StoreAdministration& store_;
  std::int64_t kept_ = 0;
};

}  // namespace bench
