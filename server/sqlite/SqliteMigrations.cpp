#include "server/sqlite/SqliteMigrations.h"

#include <array>
#include <string>

#include "platform/data/DateTime.h"
#include "server/sqlite/SqliteSchema.h"
#include "server/sqlite/Statement.h"
#include "server/store/Store.h"
#include "server/store/StoreTime.h"

namespace server::sqlite {

namespace {

// Each step's SQL is the layout of its version as it was released, written
// out in full: the create script moves on with later versions, a step never
// does.

// The first release kept moments as "yyyy-MM-dd hh:mm:ss" text. A text that
// is not one, or names no real moment (a date computation moves it, as it
// moves "02-30" to "03-01"), stops the migration before anything is
// converted.
constexpr const char* kFirstInvalidTime = R"sql(
SELECT id, CASE WHEN ok_logdate THEN answdate ELSE logdate END FROM (
  SELECT id, logdate, answdate,
    typeof(logdate) = 'text' AND strftime('%Y-%m-%d %H:%M:%S', logdate, '+0 seconds') IS logdate
      AND logdate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'
      AS ok_logdate,
    answdate IS NULL OR (typeof(answdate) = 'text'
      AND strftime('%Y-%m-%d %H:%M:%S', answdate, '+0 seconds') IS answdate
      AND answdate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]')
      AS ok_answdate
  FROM user_idea_v1)
WHERE NOT (ok_logdate AND ok_answdate) ORDER BY id LIMIT 1
)sql";

// Version 2's entries, in their first (rowid) layout.
constexpr const char* kUserIdeaVersion2 = R"sql(
CREATE TABLE user_idea (
  id          INTEGER PRIMARY KEY,
  logdate     INTEGER NOT NULL,
  callerno    TEXT NOT NULL,
  nickname    TEXT,
  ques        TEXT,
  answ        TEXT,
  cityid      TEXT,
  staffno     TEXT,
  answdate    INTEGER,
  home_cityid TEXT,
  version     INTEGER NOT NULL DEFAULT 1,
  changed_by  TEXT,
  changed_at  INTEGER
);
)sql";

// A text moment as whole seconds since 1899-12-30 00:00:00: strftime('%s')
// counts naive seconds since 1970-01-01, and :epoch is where 1970-01-01
// stands in the store's count, so both sides are the same naive local time.
// A reply of the first release set answ, staffno and answdate together.
constexpr const char* kCopyEntriesToVersion2 = R"sql(
INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate,
                       home_cityid, version, changed_by, changed_at)
SELECT u.id, CAST(strftime('%s', u.logdate) AS INTEGER) + :epoch, u.callerno, u.nickname, u.ques,
       u.answ, u.cityid, u.staffno, CAST(strftime('%s', u.answdate) AS INTEGER) + :epoch,
       s.cityid, 1,
       CASE WHEN u.answ IS NOT NULL AND u.staffno IS NOT NULL AND u.answdate IS NOT NULL
            THEN u.staffno END,
       CASE WHEN u.answ IS NOT NULL AND u.staffno IS NOT NULL AND u.answdate IS NOT NULL
            THEN CAST(strftime('%s', u.answdate) AS INTEGER) + :epoch END
FROM user_idea_v1 u LEFT JOIN subscribers s ON s.callerno = u.callerno
ORDER BY u.id
)sql";

// What version 2 added beside the entries: their indexes, the reply history
// (with the first release's replies in it, so that a later reply, which
// only appends, never loses one), the archive of deleted entries and the
// triggers that keep both append-only.
constexpr const char* kVersion2Additions = R"sql(
DROP TABLE user_idea_v1;
CREATE INDEX user_idea_list ON user_idea(logdate DESC, id);
CREATE INDEX user_idea_callerno ON user_idea(callerno, logdate DESC, id);
CREATE INDEX user_idea_staffno ON user_idea(staffno);
CREATE TABLE reply_history (
  seq        INTEGER PRIMARY KEY,
  entry_id   INTEGER NOT NULL,
  answ       TEXT NOT NULL,
  cityid     TEXT NOT NULL,
  staffno    TEXT NOT NULL,
  replied_at INTEGER NOT NULL
);
INSERT INTO reply_history (entry_id, answ, cityid, staffno, replied_at)
  SELECT id, answ, ifnull(cityid, ''), staffno, answdate FROM user_idea
  WHERE changed_by IS NOT NULL ORDER BY answdate, id;
CREATE INDEX reply_history_entry ON reply_history(entry_id, seq);
CREATE TABLE deleted_entries (
  seq         INTEGER PRIMARY KEY,
  id          INTEGER NOT NULL,
  logdate     INTEGER NOT NULL,
  callerno    TEXT NOT NULL,
  nickname    TEXT,
  ques        TEXT,
  answ        TEXT,
  cityid      TEXT,
  staffno     TEXT,
  answdate    INTEGER,
  home_cityid TEXT,
  version     INTEGER NOT NULL,
  deleted_by  TEXT NOT NULL,
  deleted_at  INTEGER NOT NULL,
  restored_at INTEGER
);
CREATE INDEX deleted_entries_id ON deleted_entries(id, seq);
CREATE TRIGGER reply_history_kept_update BEFORE UPDATE ON reply_history
  BEGIN SELECT RAISE(ABORT, 'reply history is append-only'); END;
CREATE TRIGGER reply_history_kept_delete BEFORE DELETE ON reply_history
  BEGIN SELECT RAISE(ABORT, 'reply history is append-only'); END;
CREATE TRIGGER deleted_entries_kept_delete BEFORE DELETE ON deleted_entries
  BEGIN SELECT RAISE(ABORT, 'the archive of deleted entries is append-only'); END;
CREATE TRIGGER deleted_entries_kept_update BEFORE UPDATE ON deleted_entries
  WHEN OLD.restored_at IS NOT NULL OR NEW.id IS NOT OLD.id OR NEW.ques IS NOT OLD.ques
    OR NEW.answ IS NOT OLD.answ OR NEW.deleted_by IS NOT OLD.deleted_by
    OR NEW.deleted_at IS NOT OLD.deleted_at
  BEGIN SELECT RAISE(ABORT, 'the archive of deleted entries is append-only'); END;
)sql";

// 1 -> 2: the first release's store. Every entry, reply, worker and moment
// is kept; moments become whole seconds; each entry gets its subscriber's
// home region, version 1 and, when it has a reply, the replying worker and
// moment as its last change, so that a conflicting change names them. Work
// orders, operators, regions, subscribers and profiles keep their tables,
// which did not change. The file gets the feedback store's marker.
void FirstReleaseToVersion2(sqlite3* db) {
  Execute(db, "ALTER TABLE user_idea RENAME TO user_idea_v1");
  Statement invalid(db, kFirstInvalidTime);
  if (invalid.Step()) {
    throw StoreError("留言 " + std::to_string(invalid.Integer(0)) + " 的时间“" + invalid.Text(1) +
                     "”不是“yyyy-MM-dd hh:mm:ss”形式的时间");
  }
  Execute(db, kUserIdeaVersion2);
  Statement copy(db, kCopyEntriesToVersion2);
  copy.Bind(":epoch", ToStoreSeconds(vcl::TDateTime::FromParts(1970, 1, 1))).Run();
  Execute(db, kVersion2Additions);
  Execute(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
}

constexpr const char* kUserIdeaInListOrder = R"sql(
ALTER TABLE user_idea RENAME TO user_idea_rowid;
CREATE TABLE user_idea (
  id          INTEGER NOT NULL,
  logdate     INTEGER NOT NULL,
  callerno    TEXT NOT NULL,
  nickname    TEXT,
  ques        TEXT,
  answ        TEXT,
  cityid      TEXT,
  staffno     TEXT,
  answdate    INTEGER,
  home_cityid TEXT,
  version     INTEGER NOT NULL DEFAULT 1,
  changed_by  TEXT,
  changed_at  INTEGER,
  PRIMARY KEY (logdate DESC, id)
) WITHOUT ROWID;
INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate,
                       home_cityid, version, changed_by, changed_at)
  SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, answdate,
         home_cityid, version, changed_by, changed_at
  FROM user_idea_rowid ORDER BY logdate DESC, id;
DROP TABLE user_idea_rowid;
CREATE UNIQUE INDEX user_idea_id ON user_idea(id);
CREATE INDEX user_idea_callerno ON user_idea(callerno, logdate DESC, id);
CREATE INDEX user_idea_staffno ON user_idea(staffno);
)sql";

// Entries kept in the list's order. A rowid table (the layout 1.1 began
// with, stamped 2 as its final one is) is rebuilt WITHOUT ROWID, in that
// order, with its indexes (user_idea_list is the table's own key now); one
// that already has that layout is left as it is.
void EntriesToListOrder(sqlite3* db) {
  if (EntriesInListOrder(db)) return;
  Execute(db, kUserIdeaInListOrder);
}

// Version 4, reply templates: the centre's shared ones and operators' own.
void Version4Templates(sqlite3* db) {
  Execute(db, R"sql(
CREATE TABLE reply_templates (
  id      INTEGER PRIMARY KEY,
  staffno TEXT REFERENCES operators(staffno),
  title   TEXT NOT NULL,
  body    TEXT NOT NULL
);
CREATE INDEX reply_templates_owner ON reply_templates(staffno, id);
)sql");
}

// Version 4, work orders filled in the work-order form: its category,
// urgency and description, and the order's state. Orders recorded before
// keep their values, have none of the form's and are open.
void Version4WorkOrders(sqlite3* db) {
  Execute(db, R"sql(
ALTER TABLE work_orders ADD COLUMN category TEXT;
ALTER TABLE work_orders ADD COLUMN urgency TEXT;
ALTER TABLE work_orders ADD COLUMN description TEXT;
ALTER TABLE work_orders ADD COLUMN
  state TEXT NOT NULL DEFAULT 'open' CHECK (state IN ('open', 'in_progress', 'closed'));
)sql");
}

// Version 4's presence claims and change numbers (see SqliteSchema.cpp).
constexpr const char* kVersion4Presence = R"sql(
CREATE TABLE entry_claims (
  id      INTEGER NOT NULL,
  staffno TEXT NOT NULL,
  since   INTEGER NOT NULL,
  renewed INTEGER NOT NULL,
  PRIMARY KEY (id, staffno)
) WITHOUT ROWID;
CREATE TABLE entry_changes (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id  INTEGER NOT NULL UNIQUE
);
CREATE TRIGGER user_idea_change_insert AFTER INSERT ON user_idea
  BEGIN DELETE FROM entry_changes WHERE id = NEW.id;
    INSERT INTO entry_changes (id) VALUES (NEW.id); END;
CREATE TRIGGER user_idea_change_update AFTER UPDATE ON user_idea
  BEGIN DELETE FROM entry_changes WHERE id = NEW.id;
    INSERT INTO entry_changes (id) VALUES (NEW.id); END;
CREATE TRIGGER user_idea_change_delete AFTER DELETE ON user_idea
  BEGIN DELETE FROM entry_changes WHERE id = OLD.id;
    INSERT INTO entry_changes (id) VALUES (OLD.id); END;
CREATE TRIGGER entry_claims_change_insert AFTER INSERT ON entry_claims
  BEGIN DELETE FROM entry_changes WHERE id = NEW.id;
    INSERT INTO entry_changes (id) VALUES (NEW.id); END;
CREATE TRIGGER entry_claims_change_update AFTER UPDATE ON entry_claims
  BEGIN DELETE FROM entry_changes WHERE id = NEW.id;
    INSERT INTO entry_changes (id) VALUES (NEW.id); END;
CREATE TRIGGER entry_claims_change_delete AFTER DELETE ON entry_claims
  BEGIN DELETE FROM entry_changes WHERE id = OLD.id;
    INSERT INTO entry_changes (id) VALUES (OLD.id); END;
)sql";

void Version4Presence(sqlite3* db) { Execute(db, kVersion4Presence); }

// 1.1 (version 2) -> 1.2 (version 4): the entries in the list's order,
// then one part per feature of the release, in the order they landed.
void ToRelease12(sqlite3* db) {
  EntriesToListOrder(db);
  Version4Templates(db);
  Version4WorkOrders(db);
  Version4Presence(db);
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
    Step{1, 2, &FirstReleaseToVersion2},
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
