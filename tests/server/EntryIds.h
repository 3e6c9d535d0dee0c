#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "server/store/Store.h"

namespace server_test {

// The ids of the first `count` entries of the store's list, any date.
inline std::vector<std::int64_t> EntryIds(server::Store& store, std::size_t count) {
  struct Ids final : server::EntrySink {
    std::vector<std::int64_t> ids;
    void Add(const server::EntryRow& row) override { ids.push_back(row.id); }
  } sink;
  server::EntryFilter everything;
  everything.begin = vcl::TDateTime(-693'593.0);
  everything.end = vcl::TDateTime(2'958'465.0);
  store.ListEntries(everything, sink);
  if (sink.ids.size() > count) sink.ids.resize(count);
  return sink.ids;
}

}  // namespace server_test
