// Which changes of entries a list does not hold may change its count of
// new entries, so that a question recounts only for those.
#include "server/ListedVersions.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ListedVersions, OnlyChangesThatMayMoveTheNewEntriesCountAskForARecount) {
  server::ListedVersions listed;
  listed.StartList();
  listed.Add(1, 1);
  listed.NoteCounted(7);  // counted by an earlier recount, its change unseen

  const struct {
    const char* what;
    std::int64_t id, change;
    bool present, recount;
  } steps[] = {
      {"a new entry's first change", 5, 10, true, true},
      {"the same change, read again for the overlap", 5, 10, true, false},
      {"its next change", 5, 12, true, true},
      {"it is gone", 5, 14, false, true},
      {"gone, read again", 5, 14, false, false},
      {"an entry gone that was never seen nor counted", 6, 15, false, false},
      {"a counted entry gone", 7, 16, false, true},
      {"a counted entry gone, read again", 7, 16, false, false},
      {"an entry gone, seen again present (restored)", 6, 17, true, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(listed.UnlistedChangeMayCount(step.id, step.change, step.present), step.recount);
  }
}

}  // namespace
