// Which changes of entries a list does not hold may change its count of
// new entries, so that a question recounts only for those.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "server/ListedVersions.h"

namespace {

TEST(ListedVersions, OnlyChangesThatMayMoveTheNewEntriesCountAskForARecount) {
  server::ListedVersions listed;
  listed.StartList();
  listed.Add(1, 1);
  listed.NoteCounted(7);  // counted by an earlier recount, its change unseen
  listed.NoteCounted(9);

  const struct {
    const char* what;
    std::int64_t id;
    std::optional<std::int64_t> version;  // none: gone
    bool mayMatch, recount;
  } steps[] = {
      {"a new entry first seen", 5, 1, true, true},
      {"the same version, read again for the overlap or claimed", 5, 1, true, false},
      {"its next version (a reply)", 5, 2, false, true},
      {"it is gone", 5, std::nullopt, false, true},
      {"gone, read again", 5, std::nullopt, false, false},
      {"an entry gone that was never seen nor counted", 6, std::nullopt, false, false},
      {"a counted entry gone", 7, std::nullopt, false, true},
      {"a counted entry gone, read again", 7, std::nullopt, false, false},
      {"an entry seen gone, present again (restored)", 5, 2, true, true},
      {"an entry first seen out of the filters (replied before the list)", 8, 3, false, false},
      {"its next version", 8, 4, true, true},
      {"a counted entry seen out of the filters", 9, 2, false, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(listed.UnlistedChangeMayCount(step.id, step.version, step.mayMatch), step.recount);
  }
}

}  // namespace
