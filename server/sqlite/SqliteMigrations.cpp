#include "server/sqlite/SqliteMigrations.h"

#include <array>
#include <string>

#include "platform/data/DateTime.h"
#include "server/sqlite/SchemaScripts.h"
#include "server/sqlite/SqliteSchema.h"
#include "server/sqlite/Statement.h"
#include "server/store/Store.h"
#include "server/store/StoreTime.h"

namespace server::sqlite {

namespace {

// Each step's SQL (sql/steps/) is the layout of its release written out in
// full: the create script moves on with later versions, a step never does.

// 1.0 (version 1) -> 1.1 (version 2); see steps/1.1.sql. A moment of the
// first release that converts to none stops the migration before anything
// is converted. The file gets the feedback store's marker.
void ToRelease11(sqlite3* db) {
  Statement invalid(db, sql::kStep1_1InvalidTime.text);
  if (invalid.Step()) {
    throw StoreError("留言 " + std::to_string(invalid.Integer(0)) + " 的时间“" + invalid.Text(1) +
                     "”不是“yyyy-MM-dd hh:mm:ss”形式的时间");
  }
  RunScript(db, sql::kStep1_1.text,
            {{":epoch", ToStoreSeconds(vcl::TDateTime::FromParts(1970, 1, 1))}});
  Execute(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
}

// 1.1 (version 2) -> 1.2 (version 4): the entries in the list's order where
// they are not yet (steps/1.2-list-order.sql), then steps/1.2.sql.
void ToRelease12(sqlite3* db) {
  if (!EntriesInListOrder(db)) RunScript(db, sql::kStep1_2ListOrder.text);
  RunScript(db, sql::kStep1_2.text);
}

// The chain, one step per release after the first. A layout change before
// the next release amends that release's step, the last one here, which
// ends at kSchemaVersion, rather than add a step: a version is spent once a
// release ships.
struct Step {
  int from, to;
  void (*run)(sqlite3* db);
};

constexpr std::array kSteps{
    Step{1, 2, &ToRelease11},
    Step{2, 4, &ToRelease12},
};

constexpr bool ChainJoinsTheReleases() {
  if (kSteps.front().from != kReleases[0].version) return false;
  for (std::size_t i = 0; i < kSteps.size(); ++i) {
    if (i + 1 < kSteps.size() && kSteps[i].to != kSteps[i + 1].from) return false;
    if (i + 1 < std::size(kReleases) && kSteps[i].to != kReleases[i + 1].version) return false;
  }
  return kSteps.back().to == kSchemaVersion;
}
static_assert(ChainJoinsTheReleases(),
              "one step per release, from the first release's version to kSchemaVersion");

}  // namespace

int OldestMigratableVersion() { return kSteps.front().from; }

bool IsDevelopmentVersion(int version) {
  if (version < OldestMigratableVersion() || version >= kSchemaVersion) return false;
  for (const Release& release : kReleases) {
    if (release.version == version) return false;
  }
  return true;
}

std::string ReleaseNames() {
  std::string names;
  for (const Release& release : kReleases) {
    names += (names.empty() ? "" : "、") + std::string(release.name);
  }
  return names;
}

void Migrate(sqlite3* db, int version) {
  for (const Step& step : kSteps) {
    if (step.from < version) continue;
    step.run(db);
    Execute(db, ("PRAGMA user_version = " + std::to_string(step.to)).c_str());
  }
}

}  // namespace server::sqlite
