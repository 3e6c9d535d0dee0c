#include "server/postgres/PostgresSchema.h"

#include <cstdint>
#include <iterator>
#include <string>

#include "server/postgres/PgConnection.h"
#include "server/postgres/SchemaScripts.h"
#include "server/postgres/SchemaSettings.h"
#include "server/postgres/SqlVariables.h"
#include "server/store/Store.h"

namespace server::postgres {

namespace {

// The releases that shipped a PostgreSQL store, oldest first, each with the
// schema version its stores hold. A version is spent when its release
// ships; the versions between two releases were development builds' and
// exist in no release's store.
struct Release {
  const char* name;
  int version;
};
constexpr Release kReleases[] = {{"1.1", 1}, {"1.2", 8}};

// The chain, one step per release after the first: the layout step's SQL
// file (sql/steps/), run before functions.sql, and whether the release
// brought database settings (database.sql, run after the step). The last
// step may be the next release's, pending: it ends at kSchemaVersion, and a
// layout change before that release amends its file rather than add a step.
struct Step {
  int from;
  int to;
  const sql::Script* layout;
  bool databaseSettings;
};
constexpr Step kSteps[] = {
    {1, 8, &sql::kStep1_2, true},
    {8, 9, &sql::kStep1_3, false},
};

constexpr bool ChainJoinsTheReleases() {
  if (kSteps[0].from != kReleases[0].version) return false;
  for (std::size_t i = 0; i < std::size(kSteps); ++i) {
    if (i + 1 < std::size(kSteps) && kSteps[i].to != kSteps[i + 1].from) return false;
    // Every step but a pending last one ends at the next release's version.
    if (i + 1 < std::size(kReleases) && kSteps[i].to != kReleases[i + 1].version) return false;
  }
  return std::size(kSteps) + 1 >= std::size(kReleases) &&
         std::size(kSteps) <= std::size(kReleases) && std::end(kSteps)[-1].to == kSchemaVersion;
}
static_assert(ChainJoinsTheReleases(),
              "one step per release, from the first release's version to kSchemaVersion");

// A version some build made: none, a release's, this build's, a newer one,
// or a development build's between two releases.
enum class Known { None, Release, Current, Newer, Development };

Known Classify(int version) {
  if (version == 0) return Known::None;
  if (version == kSchemaVersion) return Known::Current;
  if (version > kSchemaVersion) return Known::Newer;
  for (const Release& release : kReleases) {
    if (release.version == version) return Known::Release;
  }
  return Known::Development;
}

// Worded for a database newer than this build, for which there are no steps: its three callers
// come here after finding the version greater than kSchemaVersion or after ruling out the smaller
// ones. An older database gets its own message in RequireSchema, which tells how to upgrade it.
std::string Refusal(int version) {
  return "数据库的库结构版本为 " + std::to_string(version) + "，本程序只支持版本 " +
         std::to_string(kSchemaVersion) + "，未作任何改动。";
}

// A version no release made: what it is and what to do about it.
std::string DevelopmentRefusal(int version) {
  std::string releases;
  for (const Release& release : kReleases) {
    releases += (releases.empty() ? "" : "、") + std::string(release.name);
  }
  return "数据库的库结构版本为 " + std::to_string(version) +
         "，这是未发布的开发版本建立的库，本程序不能打开，也不能升级它，未作任何改动。" +
         "请用正式版本（" + releases + "）下所做的备份恢复数据库；" +
         "或者向开发人员要建立这个库的开发版本程序，用它把数据导出。";
}

// Refuses a version this build can neither use nor upgrade.
void RefuseUnknown(int version) {
  switch (Classify(version)) {
    case Known::Newer:
      throw StoreError(Refusal(version));
    case Known::Development:
      throw StoreError(DevelopmentRefusal(version));
    case Known::None:
    case Known::Release:
    case Known::Current:
      break;
  }
}

// Runs one of the schema's files with this build's values of its variables.
void Apply(Connection& connection, const sql::Script& script) {
  connection.Run(Substitute(script.text, SchemaVariables()).c_str());
}

// Whether the store holds this build's functions (functions_digest()).
bool FunctionsAreThisBuilds(Connection& connection) {
  if (connection.Exec("SELECT to_regprocedure('useridea.functions_digest()') IS NOT NULL")
          .Text(0, 0) != "t") {
    return false;
  }
  return connection.Exec("SELECT useridea.functions_digest()").Text(0, 0) == FunctionsDigest();
}

// The lock of a new store's creation, which has no table to lock yet.
constexpr std::int64_t kMigrationLock = 7357001;

// How long a migration waits for any lock, its own first: then it gives up
// with who holds it rather than wait behind a session that never ends.
constexpr const char* kMigrationLockTimeout = "SET LOCAL lock_timeout = '5s'";

// The sessions that hold the migration's lock or a lock on a table of the
// schema, as "进程 123（角色 zhangsan）", read once the migration gave up.
std::string LockHolders(Connection& connection) {
  // pg_locks shows an advisory lock taken with one bigint key in two halves, the high 32 bits in
  // classid and the low ones in objid, with objsubid 1. The key 7357001 fits in the low half, so
  // classid is 0 and objid is compared with the key itself; a key of more than 32 bits would need
  // both halves compared. The restriction to the current database matters because oids and
  // advisory keys may recur in another one. Without the schema to_regnamespace gives NULL, and the
  // part on relations matches nothing. DISTINCT names a session once however many locks it holds.
  const Result holders = connection.Exec(
      "SELECT string_agg(DISTINCT format('进程 %s（角色 %s）', a.pid, a.usename), '、') "
      "FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
      "WHERE l.granted AND l.pid <> pg_backend_pid() "
      "AND l.database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
      "AND ((l.locktype = 'relation' AND l.relation IN "
      "(SELECT c.oid FROM pg_class c WHERE c.relnamespace = to_regnamespace('useridea'))) "
      "OR (l.locktype = 'advisory' AND l.classid = 0 AND l.objid::bigint = $1 AND l.objsubid = 1))",
      {Number(kMigrationLock)});
  // string_agg over no rows is NULL: the holder let go between the timeout and this question,
  // which is no error and gets a text of its own.
  return holders.IsNull(0, 0) ? std::string("占用者已结束") : "占用者：" + holders.Text(0, 0);
}

// Takes the lock that lets one migration at a time run: the schema's version
// table, exclusively, which operators cannot lock themselves (they have no
// right on it, and read it only for a moment through schema_version()); a
// database without the schema, the advisory lock, and the version table too
// once a creation that ran meanwhile made it.
void LockForMigration(Connection& connection) {
  // ACCESS EXCLUSIVE conflicts with every other lock mode, a plain SELECT's included. It keeps out
  // a second migration and also makes a session that asks schema_version() meanwhile wait until
  // this transaction ends, so that it then reads the version that was left.
  const char* lockTable = "LOCK TABLE useridea.schema_version IN ACCESS EXCLUSIVE MODE";
  // to_regclass gives NULL for a name that does not exist, where naming the table in a statement
  // would raise an error and spoil the transaction. PostgreSQL writes a true boolean as "t".
  if (connection.Exec("SELECT to_regclass('useridea.schema_version') IS NOT NULL").Text(0, 0) ==
      "t") {
    // Two upgrades of an existing store meet here: the second waits until the first commits or
    // rolls back, or gives up at the lock timeout. The lock goes with the transaction, so no code
    // releases it.
    connection.Run(lockTable);
    // An existing store is guarded by its table alone; the advisory lock below serves the case
    // where that table is still to be made.
    return;
  }
  // Two sessions creating the store at once queue up here instead of both running CREATE SCHEMA.
  // The xact form of the lock is released by the commit or the rollback, without an unlock.
  // LockHolders looks for the same key, so the two must go on using the same constant.
  connection.Exec("SELECT pg_advisory_xact_lock($1)", {Number(kMigrationLock)});
  // Asked a second time because the wait above may have lasted for the whole of another session's
  // creation. At PostgreSQL's default isolation level a statement sees what was committed before
  // it began, so the new table shows now although the first question missed it.
  if (connection.Exec("SELECT to_regclass('useridea.schema_version') IS NOT NULL").Text(0, 0) ==
      "t") {
    // The advisory lock would not be enough at this point: a session that finds the table on its
    // first question locks the table and does not look at the advisory lock. Taking the table as
    // well keeps such a session out.
    connection.Run(lockTable);
  }
}

// Migrate's transaction; `locked` tells whether its lock was taken.
void MigrateLocked(Connection& connection, bool& locked) {
  Transaction transaction(connection);
  connection.Run(kMigrationLockTimeout);
  LockForMigration(connection);
  locked = true;
  // Read again under the lock: a migration that ran meanwhile left its version.
  const int version = SchemaVersion(connection);
  RefuseUnknown(version);
  if (version == kSchemaVersion && FunctionsAreThisBuilds(connection)) return;
  if (version == 0) {
    Apply(connection, sql::kCreate);
    Apply(connection, sql::kFunctions);
    Apply(connection, sql::kDatabase);
  } else {
    for (const Step& step : kSteps) {
      if (step.from < version) continue;
      Apply(connection, *step.layout);
      if (step.databaseSettings) Apply(connection, sql::kDatabase);
      connection.Exec("UPDATE useridea.schema_version SET version = $1", {Number(step.to)});
    }
    Apply(connection, sql::kFunctions);
    // What the functions added for operators reaches the logins made before.
    connection.Run(
        "SELECT useridea.grant_operator(login) FROM useridea.operator_logins "
        "WHERE login IN (SELECT rolname FROM pg_roles)");
  }
  transaction.Commit();
}

}  // namespace

// Answers 0 for a database without the schema. It changes nothing and needs no right beyond an
// operator's, so RequireSchema can use it for a login and MigrateLocked under its lock. Outside
// that lock the answer can be out of date as soon as it is given.
int SchemaVersion(Connection& connection) {
  // Asked first, because calling schema_version() where the schema is missing is an error, and
  // inside MigrateLocked an error would make the rest of the transaction useless.
  Result schema = connection.Exec("SELECT to_regnamespace('useridea') IS NOT NULL");
  // "t" is how PostgreSQL writes true. This is the way a new, empty database takes.
  if (schema.Text(0, 0) != "t") return 0;
  // Read through the function and not from the table: operators have no right on schema_version,
  // and the function runs with its owner's.
  Result version = connection.Exec("SELECT useridea.schema_version()");
  // The function answers max(version), which is NULL when the table has no row. That counts as 0,
  // the same as no schema.
  return version.IsNull(0, 0) ? 0 : static_cast<int>(version.Int64(0, 0));
}

void RequireSchema(Connection& connection) {
  const int version = SchemaVersion(connection);
  RefuseUnknown(version);
  if (version == 0) {
    throw StoreError(
        "数据库中没有用户心语的库结构，请先由管理员运行 workstation --init-store 初始化。");
  }
  if (version < kSchemaVersion) {
    throw StoreError("数据库的库结构版本为 " + std::to_string(version) + "，比本程序的版本 " +
                     std::to_string(kSchemaVersion) +
                     " 旧，请由管理员运行 workstation --init-store 升级后再使用，未作任何改动。");
  }
}

void Migrate(Connection& connection) {
  // A store of this version with this build's functions needs no lock: a
  // version never goes back.
  const int seen = SchemaVersion(connection);
  RefuseUnknown(seen);
  if (seen == kSchemaVersion && FunctionsAreThisBuilds(connection)) return;
  bool locked = false;
  try {
    MigrateLocked(connection, locked);
  } catch (const PostgresError& error) {
    if (error.ErrorKind() != PostgresError::Kind::LockTimeout) throw;
    // The transaction is rolled back: the holders are read outside it.
    const std::string holders = LockHolders(connection);
    throw StoreError(
        std::string(locked ? "升级时有会话占用着库中的表，等待超时，未作任何改动，请稍后再试。"
                           : "另一个初始化或升级正在进行，或有会话占用了升级锁，请稍后再试。") +
        "详细信息：" + holders);
  }
}

}  // namespace server::postgres
