#include "server/sqlite/SqliteStore.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "server/sqlite/FixedFilters.h"
#include "server/sqlite/SqliteFileCopy.h"
#include "server/sqlite/SqliteMigrations.h"
#include "server/sqlite/SqliteSchema.h"
#include "server/sqlite/Statement.h"
#include "server/store/StoreTime.h"

namespace server {

namespace {

constexpr int kBusyTimeoutMs = 5000;

// How long the busy handler sleeps before its attempt-th retry: short at
// first, as SQLite's own busy timeout does.
int BusyDelayMs(int attempt) { return std::min(1 + attempt, 20); }

// Waits for another connection's lock up to kBusyTimeoutMs in all, and not
// at all once the request is cancelled.
int WaitWhileBusy(void* cancelled, int attempt) {
  if (static_cast<const std::atomic<bool>*>(cancelled)->load()) return 0;
  // SQLite passes only the number of earlier attempts, so the time already waited is added up
  // again from the same delays. The first 20 sleeps make 1 + 2 + ... + 20 = 210 ms and later ones
  // 20 ms each, so attempt 260 finds 210 + 240 * 20 = 5010 ms and gives up. Returning 0 makes the
  // blocked call fail with SQLITE_BUSY; 1 makes SQLite try again.
  int waited = 0;
  for (int i = 0; i < attempt; ++i) waited += BusyDelayMs(i);
  if (waited >= kBusyTimeoutMs) return 0;
  sqlite3_sleep(BusyDelayMs(attempt));
  return 1;
}

// Ends a running statement (SQLITE_INTERRUPT) once the request is cancelled.
int StopWhenCancelled(void* cancelled) {
  // Relaxed order is enough: the flag guards no other data, and a check that just misses it is
  // followed by another kProgressSteps later. This runs very often during a long query, so it has
  // to stay cheap.
  return static_cast<const std::atomic<bool>*>(cancelled)->load(std::memory_order_relaxed) ? 1 : 0;
}
constexpr int kProgressSteps = 1000;  // virtual machine steps between two checks
constexpr const char* kNoSessions =
    "SQLite 库是本机的一个文件，没有数据库会话：这个命令只用于 PostgreSQL 库。"
    "要找出占用它的程序，请查看哪些程序打开了这个文件。";
// The list of a busy month reads hundreds of megabytes: a page cache of
// 64 MiB and the file mapped into memory keep it from going to disk twice.
constexpr const char* kConnectionSettings =
    "PRAGMA foreign_keys = ON; PRAGMA cache_size = -65536; PRAGMA mmap_size = 1073741824;";
// Unmaps the file (a size of 0 unmaps it at once) and lets the next read map
// it again, untouched pages not resident.
constexpr const char* kRemapFile = "PRAGMA mmap_size = 0; PRAGMA mmap_size = 1073741824;";

// Makes a copy for results that outlive the row they were read from. An absent value stays absent,
// so NULL and empty text remain distinct.
std::optional<std::string> Owned(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

// Binds NULL explicitly instead of skipping the parameter. SQLite keeps bindings across a reset,
// so in Seed's loop a skipped parameter could carry the previous entry's value into the next one.
void BindOptional(Statement& statement, const char* name, const std::optional<std::string>& value) {
  if (value) {
    statement.Bind(name, *value);
  } else {
    statement.BindNull(name);
  }
}

// NULL is tested first because SQLite reads a NULL column as the integer 0, which would turn "no
// moment" into the start of the store's time scale, 1899-12-30.
std::optional<vcl::TDateTime> OptionalMoment(const Statement& row, int column) {
  if (row.IsNull(column)) return std::nullopt;
  return FromStoreSeconds(row.Integer(column));
}

// How every message about a damaged file begins.
std::string DamagedFile(const std::string& path) {
  return "数据库文件“" + path + "”已损坏（可能被截断或被改写）";
}

// What every use of a store says once a statement found its file damaged.
std::string DamagedWhileOpen(const std::string& path) {
  return DamagedFile(path) + "，为免损坏更多数据，本程序不再写入它。请关闭工作台，用备份恢复。";
}

// Whether the file's last session did not end cleanly. SQLite removes the
// write-ahead log when the last connection to the file closes, so a log with
// frames in it was left by a session that was killed or whose machine
// stopped, or else belongs to another seat that has the file open now: then
// the check is only a little work for nothing.
bool EndedUncleanly(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path + "-wal", error);
  return !error && size > 0;
}

// quick_check reads every page, without integrity_check's comparison of each
// index with its table, and reports at most this many faults: one is enough
// to refuse the file.
constexpr const char* kQuickCheck = "PRAGMA quick_check(5)";

// Why `path` cannot be used as it is read now, if it cannot: another
// program's file, or a store of a version no step leads from or a newer one.
void RefuseUnusable(const std::string& path, sqlite::FileState state, int version) {
  if (state == sqlite::FileState::Foreign) {
    throw StoreError(
        "“" + path +
        "”不是用户心语数据库（其中有其他程序的数据），未作任何改动。请另选数据库文件。");
  }
  if (state != sqlite::FileState::FeedbackStore) return;
  if (version > sqlite::kSchemaVersion) {
    throw StoreError("“" + path + "”的数据库结构版本为 " + std::to_string(version) +
                     "，本程序只支持到版本 " + std::to_string(sqlite::kSchemaVersion) +
                     "，未作任何改动。它由较新版本的程序建立：请用新版本的程序打开它。");
  }
  if (version < sqlite::OldestMigratableVersion()) {
    throw StoreError("“" + path + "”的数据库结构版本为 " + std::to_string(version) +
                     "，本程序无法识别，未作任何改动。请另选数据库文件。");
  }
  if (sqlite::IsDevelopmentVersion(version)) {
    throw StoreError(
        "“" + path + "”的数据库结构版本为 " + std::to_string(version) +
        "，这是未发布的开发版本建立的库，本程序不能打开，也不能升级它，"
        "未作任何改动。请用正式版本（" +
        sqlite::ReleaseNames() +
        "）下所做的备份恢复；或者向开发人员要建立这个库的开发版本程序，用它把数据导出。");
  }
}

// A failure of the file or of where it lies (see FileFault) said as its
// cause; any other failure is given as it is.
[[noreturn]] void RefuseFile(const std::string& path, const SqliteError& error) {
  const std::string& detail = error.Detail();
  switch (FaultOf(error)) {
    case FileFault::NotADatabase:
      throw StoreError("“" + path + "”不是用户心语数据库，无法打开。请另选数据库文件。", detail);
    case FileFault::Corrupt:
      throw StoreError(DamagedFile(path) + "，无法打开，未作任何改动。请用备份恢复。", detail);
    case FileFault::Full:
      throw StoreError(
          "数据库“" + path + "”所在的磁盘已满，无法打开，未作任何改动。请腾出磁盘空间后重试。",
          detail);
    case FileFault::SideFiles: {
      const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
      if (::access(folder.c_str(), W_OK) != 0) {
        throw StoreError("数据库“" + path +
                             "”所在的文件夹不可写，无法在其中建立数据库的日志文件（-wal、-shm），"
                             "未作任何改动。请让本程序的用户可以写这个文件夹，或把数据库移到可写的"
                             "文件夹。",
                         detail);
      }
      throw StoreError(
          "数据库“" + path +
              "”旁的日志文件（-wal、-shm）不可写，未作任何改动。请检查这些文件的权限。",
          detail);
    }
    case FileFault::ReadOnly:
      throw StoreError("数据库“" + path + "”是只读的，回复和删除将无法保存，请检查文件权限。",
                       detail);
    case FileFault::Io:
      throw StoreError(
          "读写数据库“" + path + "”时磁盘出错，无法打开，未作任何改动。请检查磁盘后重试。", detail);
    case FileFault::None:
      break;
  }
  throw error;
}

// What the file holds. A file whose first pages SQLite cannot read as a
// database is no feedback store; a fault of the file itself is said as such.
sqlite::FileState InspectFile(sqlite3* db, const std::string& path) {
  try {
    return sqlite::Inspect(db);
  } catch (const SqliteError& error) {
    if (FaultOf(error) != FileFault::None) RefuseFile(path, error);
    throw StoreError("“" + path + "”不是用户心语数据库，无法打开。请另选数据库文件。",
                     error.Detail());
  }
}

}  // namespace

// A store of this build's version is opened without writing anything. Any
// other usable file is written under the write lock (BEGIN IMMEDIATE, which
// waits up to the busy timeout): what the file holds is read again there,
// since another workstation may have created or migrated it meanwhile, and
// the new schema or the whole migration commits at once or not at all.
void SqliteStore::PrepareFile(const std::string& path) {
  sqlite::FileState state = InspectFile(db_, path);
  int version = state == sqlite::FileState::FeedbackStore ? sqlite::SchemaVersion(db_) : 0;
  RefuseUnusable(path, state, version);
  if (state == sqlite::FileState::FeedbackStore && version == sqlite::kSchemaVersion) return;

  Transaction transaction(db_);
  state = InspectFile(db_, path);
  version = state == sqlite::FileState::FeedbackStore ? sqlite::SchemaVersion(db_) : 0;
  RefuseUnusable(path, state, version);
  if (state == sqlite::FileState::Empty) {
    sqlite::CreateSchema(db_);
    transaction.Commit();
    return;
  }
  if (version == sqlite::kSchemaVersion) return;
  const std::string copy = sqlite::KeepCopy(db_, version);
  try {
    sqlite::Migrate(db_, version);
    transaction.Commit();
  } catch (const StoreError& error) {
    // The file is as it was: a copy of it is of no use.
    std::error_code ignored;
    if (!copy.empty()) std::filesystem::remove(copy, ignored);
    // Why is the migration's own Chinese (an entry whose time is no time,
    // a statement that failed); SQLite's words stay in the detail.
    std::string why = error.what();
    if (!why.empty() && !why.ends_with("。")) why += "。";
    throw StoreError("“" + path + "”的数据库结构无法从版本 " + std::to_string(version) +
                         " 升级到版本 " + std::to_string(sqlite::kSchemaVersion) +
                         "，未作任何改动。" + why + "请联系管理员，或用备份恢复。",
                     error.Detail());
  }
  migrationCopy_ = copy;
}

// A file that fails the check is marked damaged (MarkDamaged), as one a
// statement found so is: the close then does not copy the write-ahead log
// into it. The handle is open here, so MarkDamaged finds it.
void SqliteStore::CheckFile() {
  Statement check(db_, kQuickCheck);
  std::string faults;
  while (check.Step()) {
    const std::string fault = check.Text(0);
    if (fault == "ok") continue;
    if (!faults.empty()) faults += "；";
    faults += fault;
  }
  if (!faults.empty()) throw *MarkDamaged(db_, SQLITE_CORRUPT, 0, faults);
}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path) {
  const bool uncleanEnd = EndedUncleanly(path);  // before SQLite opens a log of its own
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Closes the handle on every way out.
  std::unique_ptr<SqliteStore> store(new SqliteStore(db, DamagedWhileOpen(path)));
  if (rc != SQLITE_OK) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
    if (!std::filesystem::exists(path, error) && std::filesystem::is_directory(folder, error) &&
        ::access(folder.c_str(), W_OK) != 0) {
      throw StoreError("无法建立数据库“" + path +
                           "”：所在的文件夹不可写。请让本程序的用户可以写这个文件夹，或另选位置。",
                       sqlite3_errmsg(db));
    }
    throw StoreError("无法打开数据库“" + path + "”，请检查路径是否正确、文件能否读写。",
                     sqlite3_errmsg(db));
  }
  if (sqlite3_db_readonly(db, "main") == 1) {
    throw StoreError("数据库“" + path + "”是只读的，回复和删除将无法保存，请检查文件权限。");
  }
  sqlite3_busy_handler(db, &WaitWhileBusy, &store->cancelled_);
  sqlite3_progress_handler(db, kProgressSteps, &StopWhenCancelled, &store->cancelled_);
  try {
    if (uncleanEnd) store->CheckFile();
    store->PrepareFile(path);
    // Enough for a change reported saved to stay saved: in a write-ahead log
    // with synchronous = FULL each commit's frames are synced to disk before
    // the commit returns. A killed process cannot lose what write() handed
    // the kernel, synced or not; the sync is for a power loss or a crash of
    // the machine.
    Execute(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
    Execute(db, kConnectionSettings);
  } catch (const SqliteError& error) {
    RefuseFile(path, error);
  }
  return store;
}

SqliteStore::~SqliteStore() { db_.Close(); }

void SqliteStore::CancelRequest() {
  cancelled_ = true;
  sqlite3_interrupt(db_.ForInterrupt());
}

bool SqliteStore::IsKnownOperator(std::string_view workerNo) {
  Statement find(db_, "SELECT 1 FROM operators WHERE staffno = :staffno");
  return find.Bind(":staffno", workerNo).Step();
}

void SqliteStore::ListEntries(const EntryFilter& filter, EntrySink& sink) {
  // The few regions are read first and named from memory: a join would look
  // each entry's region up in the regions table.
  std::map<std::string, std::string, std::less<>> regionNames;
  // Regions finishes its own query and returns a full list, so no second statement is open while
  // the entries are read.
  for (Region& region : Regions()) {
    regionNames.emplace(std::move(region.cityid), std::move(region.cityname));
  }
  // Put together from fixed pieces only, so that each filter that is on can
  // use its index; every value goes in as a bound parameter.
  std::string sql =
      "SELECT u.logdate, u.callerno, u.id, u.ques, u.answ, u.cityid, u.nickname, "
      "u.home_cityid, u.staffno, u.version "
      "FROM user_idea u WHERE " +
      FixedFilterConditions(filter);
  // A reply of blanks only is no reply.
  if (filter.notReplied) sql += " AND (u.answ IS NULL OR trim(u.answ, char(32, 9, 10, 13)) = '')";
  if (filter.staffNo) sql += " AND u.staffno = :staffno";
  // The comparison is strict: with :since at 12, entries whose last change has number 13 or more
  // are listed. A deleted entry also gets a new change number, but it has no row in user_idea, so
  // this list does not report deletions.
  if (filter.changedSince) sql += " AND u.id IN (SELECT id FROM entry_changes WHERE seq > :since)";
  // This is the order of the primary key, so a scan of the table delivers rows already sorted. The
  // id settles the order of entries from the same second.
  sql += " ORDER BY u.logdate DESC, u.id";

  Statement select(db_, sql);
  // The bindings follow the same conditions as the SQL pieces above. A filter added in one place
  // and not in the other would leave a parameter unbound or name one that is not in the statement.
  BindFixedFilters(select, filter);
  if (filter.staffNo) select.Bind(":staffno", *filter.staffNo);
  if (filter.changedSince) select.Bind(":since", *filter.changedSince);
  // One row object is refilled for each result, so a sink must not hold on to a reference to it
  // after Add returns.
  EntryRow row;
  while (select.Step()) {
    row.logdate = FromStoreSeconds(select.Integer(0));
    row.callerno = select.View(1);
    row.id = select.Integer(2);
    row.ques = select.View(3);
    row.answ = select.View(4);
    row.cityid = select.View(5);
    row.nickname = select.View(6);
    row.homeCityId = select.View(7);
    // Cleared because the row is reused. Otherwise an entry with no region, or one missing from
    // the table, would show the region name of the entry before it.
    row.homeCityName.reset();
    if (row.homeCityId) {
      const auto region = regionNames.find(*row.homeCityId);
      if (region != regionNames.end()) row.homeCityName = region->second;
    }
    row.staffno = select.View(8);
    row.version = select.Integer(9);
    sink.Add(row);
  }
}

std::vector<Region> SqliteStore::Regions() {
  Statement select(db_, "SELECT cityid, cityname FROM regions ORDER BY cityid");
  std::vector<Region> regions;
  while (select.Step()) regions.push_back({select.Text(0), select.Text(1)});
  return regions;
}

bool SqliteStore::RegionExists(std::string_view cityid) {
  Statement find(db_, "SELECT 1 FROM regions WHERE cityid = :cityid");
  return find.Bind(":cityid", cityid).Step();
}

std::vector<CallerMessage> SqliteStore::CallerMessages(std::string_view callerno) {
  // The index user_idea_callerno holds callerno, logdate descending and id, so it serves both the
  // condition and the order without a sort.
  Statement select(db_,
                   "SELECT id, logdate, ques, answ, staffno, answdate FROM user_idea "
                   "WHERE callerno = :callerno ORDER BY logdate DESC, id");
  select.Bind(":callerno", callerno);
  std::vector<CallerMessage> messages;
  while (select.Step()) {
    messages.push_back({select.Integer(0), FromStoreSeconds(select.Integer(1)), select.Text(2),
                        Owned(select.View(3)), Owned(select.View(4)), OptionalMoment(select, 5)});
  }
  return messages;
}

std::vector<ReplyRecord> SqliteStore::EntryReplies(std::int64_t id) {
  std::vector<ReplyRecord> replies;
  // Keeps the oldest-first order of ReplyHistory. The strings can be moved out because the list
  // belongs to this loop alone.
  for (HistoryEntry& reply : ReplyHistory(id)) {
    replies.push_back({std::move(reply.answ), std::move(reply.cityid), std::move(reply.staffno),
                       reply.repliedAt});
  }
  return replies;
}

std::optional<Profile> SqliteStore::FindProfile(std::string_view callerno) {
  // A profile is found only if its subscriber exists too. The region comes through a LEFT JOIN, so
  // an unknown region does not hide the profile.
  Statement select(db_,
                   "SELECT p.name, p.level, p.sex, p.brand, p.county, r.cityname "
                   "FROM profiles p "
                   "JOIN subscribers s ON s.callerno = p.callerno "
                   "LEFT JOIN regions r ON r.cityid = s.cityid "
                   "WHERE p.callerno = :callerno");
  if (!select.Bind(":callerno", callerno).Step()) return std::nullopt;
  return Profile{select.Text(0), select.Text(1), select.Text(2),
                 select.Text(3), select.Text(4), select.Text(5)};
}

// Explains why a change matched no row. Reply and Delete call it inside their open transaction, so
// it sees the state that their statement saw. The live entry is looked up first: an entry that was
// deleted and restored is a changed entry, not a deleted one.
ChangeOutcome SqliteStore::Conflict(std::int64_t id) {
  Statement entry(db_, "SELECT changed_by, changed_at FROM user_idea WHERE id = :id");
  if (entry.Bind(":id", id).Step()) {
    // The entry exists, so its version must have moved on from the listed one. An entry without a
    // recorded change time gets a default moment instead of failing.
    return {ChangeOutcome::Kind::Replied, 0, entry.Text(0),
            OptionalMoment(entry, 1).value_or(vcl::TDateTime())};
  }
  // Restored rows are left out. If the same id was deleted more than once, the highest seq is the
  // latest deletion.
  Statement archived(db_,
                     "SELECT deleted_by, deleted_at FROM deleted_entries "
                     "WHERE id = :id AND restored_at IS NULL ORDER BY seq DESC LIMIT 1");
  if (archived.Bind(":id", id).Step()) {
    return {ChangeOutcome::Kind::Deleted, 0, archived.Text(0),
            FromStoreSeconds(archived.Integer(1))};
  }
  return {ChangeOutcome::Kind::Missing, 0, {}, {}};
}

ChangeOutcome SqliteStore::Reply(const EntryChange& change, std::string_view answ,
                                 std::string_view cityid) {
  // Read once, so the entry, its history row and the returned outcome carry the same moment.
  const std::int64_t now = ToStoreSeconds(vcl::Now());
  Transaction transaction(db_);
  // The version in the condition decides between two operators who both listed version 3. The
  // first update stores version 4; the second still asks for 3, matches no row and gets a conflict
  // instead of overwriting the first reply.
  Statement update(db_,
                   "UPDATE user_idea SET answ = :answ, cityid = :cityid, staffno = :staffno, "
                   "answdate = :now, version = version + 1, changed_by = :staffno, "
                   "changed_at = :now WHERE id = :id AND version = :version");
  update.Bind(":answ", answ)
      .Bind(":cityid", cityid)
      .Bind(":staffno", change.workerNo)
      .Bind(":now", now)
      .Bind(":id", change.id)
      .Bind(":version", change.listedVersion)
      .Run();
  // Must come directly after the update, because the next write would replace the count. No row
  // was changed, so there is nothing to commit.
  if (ChangedRows(db_) == 0) return Conflict(change.id);
  // Written in the same transaction as the entry, so a reply is not saved without its history row.
  // The history triggers forbid later correction, so the row must be complete now.
  Statement history(db_,
                    "INSERT INTO reply_history (entry_id, answ, cityid, staffno, replied_at) "
                    "VALUES (:id, :answ, :cityid, :staffno, :now)");
  history.Bind(":id", change.id)
      .Bind(":answ", answ)
      .Bind(":cityid", cityid)
      .Bind(":staffno", change.workerNo)
      .Bind(":now", now)
      .Run();
  // The saved reply ends the replier's claim on the entry.
  Statement claim(db_, "DELETE FROM entry_claims WHERE id = :id AND staffno = :staffno");
  claim.Bind(":id", change.id).Bind(":staffno", change.workerNo).Run();
  transaction.Commit();
  return {ChangeOutcome::Kind::Applied, change.listedVersion + 1, std::string(change.workerNo),
          FromStoreSeconds(now)};
}

ChangeOutcome SqliteStore::Delete(const EntryChange& change) {
  const std::int64_t now = ToStoreSeconds(vcl::Now());
  Transaction transaction(db_);
  // Copies the entry and checks its version in one statement. The archive keeps the version the
  // entry had, which the two restore paths later raise by one.
  Statement archive(db_,
                    "INSERT INTO deleted_entries (id, logdate, callerno, nickname, ques, answ, "
                    "cityid, staffno, answdate, home_cityid, version, deleted_by, deleted_at) "
                    "SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, "
                    "answdate, home_cityid, version, :by, :now FROM user_idea "
                    "WHERE id = :id AND version = :version");
  archive.Bind(":by", change.workerNo)
      .Bind(":now", now)
      .Bind(":id", change.id)
      .Bind(":version", change.listedVersion)
      .Run();
  // Zero archived rows mean the listed version is out of date. Returning before the DELETE ensures
  // that no entry is removed without an archived copy.
  if (ChangedRows(db_) == 0) return Conflict(change.id);
  // The id alone is enough here: the transaction holds the write lock, so the entry cannot have
  // changed since it was archived.
  Statement remove(db_, "DELETE FROM user_idea WHERE id = :id");
  remove.Bind(":id", change.id).Run();
  transaction.Commit();
  return {ChangeOutcome::Kind::Applied, change.listedVersion, std::string(change.workerNo),
          FromStoreSeconds(now)};
}

bool SqliteStore::NewestEntry(std::int64_t id, EntrySink& sink) {
  // Columns 0 to 9 match those of ListEntries, so a sink gets the same fields from both. For a
  // single entry the join costs one lookup, so no region map is built.
  Statement select(db_,
                   "SELECT u.logdate, u.callerno, u.id, u.ques, u.answ, u.cityid, u.nickname, "
                   "u.home_cityid, u.staffno, u.version, r.cityname "
                   "FROM user_idea u LEFT JOIN regions r ON r.cityid = u.home_cityid "
                   "WHERE u.id = :id");
  if (!select.Bind(":id", id).Step()) return false;
  EntryRow row;
  row.logdate = FromStoreSeconds(select.Integer(0));
  row.callerno = select.View(1);
  row.id = select.Integer(2);
  row.ques = select.View(3);
  row.answ = select.View(4);
  row.cityid = select.View(5);
  row.nickname = select.View(6);
  row.homeCityId = select.View(7);
  row.staffno = select.View(8);
  row.version = select.Integer(9);
  row.homeCityName = select.View(10);
  sink.Add(row);
  return true;
}

UndoOutcome SqliteStore::UndoDelete(std::int64_t id, std::string_view workerNo,
                                    std::chrono::seconds window) {
  const std::int64_t now = ToStoreSeconds(vcl::Now());
  Transaction transaction(db_);
  // Takes the latest deletion that has not been restored; an older one of the same id is not
  // considered.
  Statement find(db_,
                 "SELECT seq, deleted_by, deleted_at, version FROM deleted_entries "
                 "WHERE id = :id AND restored_at IS NULL ORDER BY seq DESC LIMIT 1");
  if (!find.Bind(":id", id).Step()) return {UndoOutcome::Kind::NotDeleted, 0, {}, {}};
  const std::int64_t seq = find.Integer(0);
  const std::string by = find.Text(1);
  const std::int64_t deletedAt = find.Integer(2);
  // Must agree with "version + 1" in the INSERT below, since this value is returned to the caller
  // as the restored entry's version.
  const std::int64_t version = find.Integer(3) + 1;
  if (by != workerNo) return {UndoOutcome::Kind::ByOther, 0, by, FromStoreSeconds(deletedAt)};
  // The end of the window still counts. With a window of 30 seconds and a deletion at 1000, the
  // undo works at 1030, as 1000 < 1000 is false, and is too late at 1031.
  if (deletedAt < now - window.count()) {
    return {UndoOutcome::Kind::TooLate, 0, by, FromStoreSeconds(deletedAt)};
  }
  // Another entry may use the id by now. Inserting would then break the unique index user_idea_id
  // and throw; this check gives a proper outcome instead.
  Statement taken(db_, "SELECT 1 FROM user_idea WHERE id = :id");
  if (taken.Bind(":id", id).Step()) return {UndoOutcome::Kind::Taken, 0, {}, {}};
  // As the administrator's restore does: the entry as it was, one version on.
  Statement restore(db_,
                    "INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, "
                    "staffno, answdate, home_cityid, version, changed_by, changed_at) "
                    "SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, "
                    "answdate, home_cityid, version + 1, NULL, :now FROM deleted_entries "
                    "WHERE seq = :seq");
  // The higher version keeps old lists from matching. An entry archived at version 5 returns as 6,
  // so a reply based on the listed 5 ends in a conflict. No operator is recorded as the one who
  // changed it.
  restore.Bind(":now", now).Bind(":seq", seq).Run();
  // Marks the archived row so that it cannot be restored twice. The archive's update trigger
  // allows this once, while restored_at is still NULL.
  Statement mark(db_, "UPDATE deleted_entries SET restored_at = :now WHERE seq = :seq");
  mark.Bind(":now", now).Bind(":seq", seq).Run();
  transaction.Commit();
  return {UndoOutcome::Kind::Restored, version, std::string(workerNo), FromStoreSeconds(now)};
}

void SqliteStore::RecordWorkOrder(const WorkOrder& order) {
  Transaction transaction(db_);
  Statement insert(db_,
                   "INSERT INTO work_orders (staffno, callerno, message, created) "
                   "VALUES (:staffno, :callerno, :message, :created)");
  insert.Bind(":staffno", order.workerNo)
      .Bind(":callerno", order.callerNo)
      .Bind(":message", order.message)
      .Bind(":created", order.createdAt)
      .Run();
  // The new order's number is read before any value is inserted, since each further insert would
  // change the last row id. It equals the order's id because that column is an INTEGER PRIMARY
  // KEY.
  InsertWorkOrderValues(sqlite3_last_insert_rowid(db_), order.values);
  transaction.Commit();
}

void SqliteStore::InsertWorkOrderValues(std::int64_t orderId,
                                        const std::vector<std::string>& values) {
  Statement insertValue(db_,
                        "INSERT INTO work_order_values (order_id, position, value) "
                        "VALUES (:order, :position, :value)");
  // Stores the position from 0 upwards, which lets WorkOrders return the values in their order and
  // allows equal values in one order. Runs in the caller's transaction.
  for (std::size_t position = 0; position < values.size(); ++position) {
    insertValue.Bind(":order", orderId)
        .Bind(":position", static_cast<std::int64_t>(position))
        .Bind(":value", values[position])
        .Run();
    // SQLite does not accept new bindings on a statement that has run until it is reset.
    insertValue.Reset();
  }
}

void SqliteStore::ReleaseMemory() {
  // Frees heap memory such as unused cache pages. The file's mapping is not part of it, so that is
  // renewed separately.
  sqlite3_db_release_memory(db_);
  Execute(db_, kRemapFile);
}

std::vector<WorkOrder> SqliteStore::WorkOrders(std::string_view workerNo) {
  // The join gives one row per value, or a single row with a NULL value for an order without any.
  // Order 7 with values a and b and order 8 with none arrive as (7, a), (7, b), (8, NULL) and
  // become two orders, the second with an empty list.
  Statement select(db_,
                   "SELECT o.id, o.staffno, o.callerno, o.message, o.created, v.value, "
                   "o.category, o.urgency, o.description, o.state "
                   "FROM work_orders o "
                   "LEFT JOIN work_order_values v ON v.order_id = o.id "
                   "WHERE o.staffno = :staffno ORDER BY o.id, v.position");
  select.Bind(":staffno", workerNo);
  std::vector<WorkOrder> orders;
  std::int64_t currentId = 0;
  while (select.Step()) {
    // A new id starts a new order; this works because the rows are sorted by order id, which keeps
    // those of one order together. The empty() test covers the first row whatever its id, as
    // currentId starts at 0.
    if (orders.empty() || select.Integer(0) != currentId) {
      currentId = select.Integer(0);
      orders.push_back({select.Text(1),
                        select.Text(2),
                        select.Text(3),
                        {},
                        select.Text(4),
                        select.Text(6),
                        select.Text(7),
                        select.Text(8),
                        select.Text(9),
                        currentId});
    }
    if (!select.IsNull(5)) orders.back().values.push_back(select.Text(5));
  }
  return orders;
}

void SqliteStore::Seed(const SeedData& data) {
  // One transaction covers all the data, so a duplicate key or an unknown region leaves none of it
  // behind. Regions go in before operators and subscribers, and subscribers before profiles,
  // because foreign keys are checked as each row is inserted.
  Transaction transaction(db_);
  Statement region(db_, "INSERT INTO regions (cityid, cityname) VALUES (:cityid, :cityname)");
  for (const SeedData::Region& r : data.regions) {
    region.Bind(":cityid", r.cityid).Bind(":cityname", r.cityname).Run();
    region.Reset();
  }
  Statement op(db_,
               "INSERT INTO operators (staffno, name, cityid) VALUES (:staffno, :name, :cityid)");
  for (const SeedData::Operator& o : data.operators) {
    op.Bind(":staffno", o.staffno).Bind(":name", o.name).Bind(":cityid", o.cityid).Run();
    op.Reset();
  }
  // Remembers each subscriber's region so that the entries below get their home_cityid without a
  // query per entry.
  std::map<std::string, std::string, std::less<>> homes;
  Statement subscriber(db_,
                       "INSERT INTO subscribers (callerno, cityid) VALUES (:callerno, :cityid)");
  for (const SeedData::Subscriber& s : data.subscribers) {
    subscriber.Bind(":callerno", s.callerno).Bind(":cityid", s.cityid).Run();
    subscriber.Reset();
    homes.emplace(s.callerno, s.cityid);
  }
  Statement profile(db_,
                    "INSERT INTO profiles (callerno, name, level, sex, brand, county) "
                    "VALUES (:callerno, :name, :level, :sex, :brand, :county)");
  for (const SeedData::Profile& p : data.profiles) {
    profile.Bind(":callerno", p.callerno)
        .Bind(":name", p.name)
        .Bind(":level", p.level)
        .Bind(":sex", p.sex)
        .Bind(":brand", p.brand)
        .Bind(":county", p.county)
        .Run();
    profile.Reset();
  }
  Statement entry(db_,
                  "INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, "
                  "staffno, answdate, home_cityid) VALUES (:id, :logdate, :callerno, :nickname, "
                  ":ques, :answ, :cityid, :staffno, :answdate, :home)");
  for (const SeedData::Entry& e : data.entries) {
    entry.Bind(":id", e.id)
        .Bind(":logdate", ToStoreSeconds(e.logdate))
        .Bind(":callerno", e.callerno);
    BindOptional(entry, ":nickname", e.nickname);
    BindOptional(entry, ":ques", e.ques);
    BindOptional(entry, ":answ", e.answ);
    BindOptional(entry, ":cityid", e.cityid);
    BindOptional(entry, ":staffno", e.staffno);
    if (e.answdate) {
      entry.Bind(":answdate", ToStoreSeconds(*e.answdate));
    } else {
      entry.BindNull(":answdate");
    }
    // An entry may come from a caller who is not a subscriber, as user_idea has no foreign key on
    // callerno. Its home region is then NULL.
    const auto home = homes.find(e.callerno);
    if (home != homes.end()) {
      entry.Bind(":home", home->second);
    } else {
      entry.BindNull(":home");
    }
    entry.Run();
    entry.Reset();
  }
  for (const SeedData::Template& t : data.templates) AddSharedTemplate(t.title, t.text);
  transaction.Commit();
}

void SqliteStore::AddOperator(const SeedData::Operator& op) {
  Statement insert(
      db_, "INSERT INTO operators (staffno, name, cityid) VALUES (:staffno, :name, :cityid)");
  // Fails if the staff number is already in use or the region does not exist. A single statement
  // is atomic by itself, so no Transaction is needed.
  insert.Bind(":staffno", op.staffno).Bind(":name", op.name).Bind(":cityid", op.cityid).Run();
}

bool SqliteStore::HasEntries() {
  // Stops at the first row found, so the cost does not grow with the table. Archived entries do
  // not count.
  Statement select(db_, "SELECT 1 FROM user_idea LIMIT 1");
  return select.Step();
}

std::optional<StoredEntry> SqliteStore::FindEntry(std::int64_t id) {
  Statement select(db_,
                   "SELECT answ, cityid, staffno, version, answdate FROM user_idea WHERE id = :id");
  if (!select.Bind(":id", id).Step()) return std::nullopt;
  return StoredEntry{id,
                     Owned(select.View(0)),
                     Owned(select.View(1)),
                     Owned(select.View(2)),
                     select.Integer(3),
                     OptionalMoment(select, 4)};
}

std::vector<HistoryEntry> SqliteStore::ReplyHistory(std::int64_t entryId) {
  // Sorted by seq and not by time, so replies saved within the same second keep their order. The
  // history is tied to the id alone and Delete leaves it in place, so a restored entry still has
  // its earlier replies.
  Statement select(db_,
                   "SELECT answ, cityid, staffno, replied_at FROM reply_history "
                   "WHERE entry_id = :id ORDER BY seq");
  select.Bind(":id", entryId);
  std::vector<HistoryEntry> history;
  while (select.Step()) {
    history.push_back({entryId, select.Text(0), select.Text(1), select.Text(2),
                       FromStoreSeconds(select.Integer(3))});
  }
  return history;
}

std::vector<ArchivedEntry> SqliteStore::Archive() {
  // The latest deletion comes first. An id that was reused and deleted again can appear more than
  // once.
  Statement select(db_,
                   "SELECT id, callerno, ques, answ, deleted_by, deleted_at FROM deleted_entries "
                   "WHERE restored_at IS NULL ORDER BY seq DESC");
  std::vector<ArchivedEntry> archive;
  while (select.Step()) {
    archive.push_back({select.Integer(0), select.Text(1), Owned(select.View(2)),
                       Owned(select.View(3)), select.Text(4), FromStoreSeconds(select.Integer(5))});
  }
  return archive;
}

void SqliteStore::Restore(std::int64_t id) {
  const std::int64_t now = ToStoreSeconds(vcl::Now());
  Transaction transaction(db_);
  // Unlike UndoDelete, this asks neither who deleted the entry nor how long ago, and it throws
  // where UndoDelete returns an outcome.
  Statement find(db_,
                 "SELECT seq FROM deleted_entries WHERE id = :id AND restored_at IS NULL "
                 "ORDER BY seq DESC LIMIT 1");
  if (!find.Bind(":id", id).Step()) {
    throw StoreError("已删除的留言中没有编号 " + std::to_string(id));
  }
  const std::int64_t seq = find.Integer(0);
  Statement taken(db_, "SELECT 1 FROM user_idea WHERE id = :id");
  if (taken.Bind(":id", id).Step()) {
    throw StoreError("编号 " + std::to_string(id) + " 已有留言，无法恢复");
  }
  Statement restore(db_,
                    "INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, "
                    "staffno, answdate, home_cityid, version, changed_by, changed_at) "
                    "SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, "
                    "answdate, home_cityid, version + 1, NULL, :now FROM deleted_entries "
                    "WHERE seq = :seq");
  // The entry returns one version higher than it was archived, so lists from before the deletion
  // no longer match it.
  restore.Bind(":now", now).Bind(":seq", seq).Run();
  Statement mark(db_, "UPDATE deleted_entries SET restored_at = :now WHERE seq = :seq");
  mark.Bind(":now", now).Bind(":seq", seq).Run();
  transaction.Commit();
}

std::vector<ArchivedEntry> SqliteStore::RestoreDeleted(const DeletedFilter& filter, bool dryRun) {
  const std::int64_t now = ToStoreSeconds(vcl::Now());
  Transaction transaction(db_);
  // A parameter bound to NULL switches its condition off. Both time limits are inclusive, so a
  // deletion at exactly :from or :to is found.
  Statement find(db_,
                 "SELECT seq, id, callerno, ques, answ, deleted_by, deleted_at "
                 "FROM deleted_entries WHERE restored_at IS NULL "
                 "AND (:by IS NULL OR deleted_by = :by) "
                 "AND (:from IS NULL OR deleted_at >= :from) "
                 "AND (:to IS NULL OR deleted_at <= :to) ORDER BY seq DESC");
  BindOptional(find, ":by", filter.deletedBy);
  if (filter.from) {
    find.Bind(":from", ToStoreSeconds(*filter.from));
  } else {
    find.BindNull(":from");
  }
  if (filter.to) {
    find.Bind(":to", ToStoreSeconds(*filter.to));
  } else {
    find.BindNull(":to");
  }
  // The matches are gathered in full before any row is marked, because changing deleted_entries
  // while a SELECT on it is still running could affect the rows that SELECT returns.
  std::vector<ArchivedEntry> entries;
  std::vector<std::int64_t> seqs;
  std::set<std::int64_t> ids;
  while (find.Step()) {
    // Rows come latest first, so the first one seen for an id wins. If id 4 was archived with seq
    // 5 and again with seq 9, row 9 is restored and row 5 stays in the archive.
    if (!ids.insert(find.Integer(1)).second) continue;  // an earlier deletion of the same id
    seqs.push_back(find.Integer(0));
    entries.push_back({find.Integer(1), find.Text(2), Owned(find.View(3)), Owned(find.View(4)),
                       find.Text(5), FromStoreSeconds(find.Integer(6))});
  }
  std::vector<std::int64_t> taken;
  Statement live(db_, "SELECT 1 FROM user_idea WHERE id = :id");
  // All ids in use are collected before refusing, so one message can name them together, and
  // nothing is restored if even one is taken.
  for (const std::int64_t id : ids) {
    if (live.Bind(":id", id).Step()) taken.push_back(id);
    live.Reset();
  }
  if (!taken.empty()) throw StoreError(TakenIdsMessage(taken));
  // A dry run comes after the check for taken ids, so it fails where the real run would. Nothing
  // has been written yet, so no commit is needed.
  if (dryRun || entries.empty()) return entries;
  Statement restore(db_,
                    "INSERT INTO user_idea (id, logdate, callerno, nickname, ques, answ, cityid, "
                    "staffno, answdate, home_cityid, version, changed_by, changed_at) "
                    "SELECT id, logdate, callerno, nickname, ques, answ, cityid, staffno, "
                    "answdate, home_cityid, version + 1, NULL, :now FROM deleted_entries "
                    "WHERE seq = :seq");
  Statement mark(db_, "UPDATE deleted_entries SET restored_at = :now WHERE seq = :seq");
  for (const std::int64_t seq : seqs) {
    restore.Bind(":now", now).Bind(":seq", seq).Run();
    restore.Reset();
    mark.Bind(":now", now).Bind(":seq", seq).Run();
    mark.Reset();
  }
  // A single commit covers every entry, so a failure on a later one also takes back those restored
  // before it.
  transaction.Commit();
  return entries;
}

// SQLite works on the file directly without a server, so there are no sessions to list here or to
// end in EndSession. Both throw a message that tells the user to look for programs with the file
// open.
std::vector<LockHolder> SqliteStore::LockHolders() { throw StoreError(kNoSessions); }

LockHolder SqliteStore::EndSession(int /*pid*/) { throw StoreError(kNoSessions); }

}  // namespace server
