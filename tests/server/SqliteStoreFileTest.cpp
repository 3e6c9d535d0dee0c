// The SQLite store's file: what it opens, what it refuses and leaves as it
// was, what a reader or a killed writer does to it, and what the store does
// once it finds the file damaged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/demo/DemoData.h"
#include "server/sqlite/SqliteSchema.h"
#include "server/sqlite/SqliteStore.h"
#include "server/sqlite/Statement.h"
#include "tests/server/EntryIds.h"
#include "tests/support/SmallDisk.h"

namespace {

namespace fs = std::filesystem;
using server::SqliteStore;
using server::StoreError;
using test_support::FillDisk;
using test_support::MountSmallDisk;

const vcl::TDateTime kToday = vcl::TDateTime::FromParts(2024, 6, 15);

// A directory of its own that anyone may enter, so that a child running as
// another user reaches the files in it; removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/sqlite-store-file-XXXXXX";
    path_ = mkdtemp(name);
    fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
  }
  ~TempDir() {
    for (const auto& entry : fs::recursive_directory_iterator(path_)) {
      if (entry.is_directory())
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    fs::remove_all(path_);
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs statements on the file with SQLite itself, as another program would.
void RunSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

std::string OpenRefusal(const std::string& path) {
  try {
    SqliteStore::Open(path);
  } catch (const StoreError& error) {
    return error.what();
  }
  return {};
}

// The files SQLite keeps beside a store, when there are any.
bool HasSideFiles(const std::string& path) {
  return fs::exists(path + "-wal") || fs::exists(path + "-shm") || fs::exists(path + "-journal");
}

// A child's exit status and what it wrote to standard error.
struct ChildResult {
  int exitStatus = -1;  // -1 when it did not exit on its own
  std::string errors;
};

// Runs `body` in a child process and returns its exit status and standard
// error.
ChildResult RunChild(const std::function<int()>& body) {
  int errorPipe[2];
  if (pipe(errorPipe) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(errorPipe[1], STDERR_FILENO);
    close(errorPipe[0]);
    close(errorPipe[1]);
    _exit(body());
  }
  close(errorPipe[1]);
  ChildResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(errorPipe[0], buffer, sizeof buffer)) > 0;)
    result.errors.append(buffer, n);
  close(errorPipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

// Becomes user "nobody" when this process runs as root, whom file
// permissions do not stop; false if it cannot.
bool DropRoot() { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }

// Runs `body` in a child process as "nobody" when this process runs as root.
ChildResult RunUnprivileged(const std::function<int()>& body) {
  return RunChild([&] { return DropRoot() ? body() : 120; });
}

// Opens the store in an unprivileged child: 0 when it opens, 1 with the
// refusal on standard error.
ChildResult OpenUnprivileged(const std::string& path) {
  return RunUnprivileged([&] {
    try {
      SqliteStore::Open(path);
      return 0;
    } catch (const StoreError& error) {
      std::fputs(error.what(), stderr);
      return 1;
    }
  });
}

// A store with the demo data.
std::string NewStore(const TempDir& dir, const std::string& name) {
  const std::string path = dir.File(name);
  SqliteStore::Open(path)->Seed(server::DemoSeedData(kToday));
  return path;
}

TEST(SqliteStoreFile, AFileOfAnotherProgramIsRefusedAndLeftByteForByte) {
  TempDir dir;
  const std::string sqliteFile = dir.File("customers.db");
  RunSql(sqliteFile,
         "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);"
         "INSERT INTO customers (name) VALUES ('Ada'), ('Grace');");
  const std::string textFile = dir.File("notes.txt");
  WriteBytes(textFile, "shopping: milk, bread\n");
  const std::string randomFile = dir.File("noise.bin");
  std::string noise(4096, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<char>((i * 7919 + 13) % 251);
  WriteBytes(randomFile, noise);

  for (const std::string& path : {sqliteFile, textFile, randomFile}) {
    const std::string before = ReadBytes(path);
    const std::string refusal = OpenRefusal(path);
    EXPECT_NE(refusal.find("不是用户心语数据库"), std::string::npos) << path << ": " << refusal;
    EXPECT_NE(refusal.find(path), std::string::npos) << refusal;
    EXPECT_EQ(ReadBytes(path), before) << path;
    EXPECT_FALSE(HasSideFiles(path)) << path;
  }
}

// Opening the store writes the schema and nothing else: the demo data is
// the workstation's to give.
TEST(SqliteStoreFile, ANewOrEmptyFileBecomesAStoreWithoutRows) {
  TempDir dir;
  const std::string fresh = dir.File("new.db");
  const std::string empty = dir.File("empty.db");
  WriteBytes(empty, "");
  for (const std::string& path : {fresh, empty}) {
    {
      const auto store = SqliteStore::Open(path);
      EXPECT_FALSE(store->HasEntries()) << path;
      EXPECT_TRUE(store->Regions().empty()) << path;
      EXPECT_FALSE(store->IsKnownOperator("8001")) << path;
      EXPECT_TRUE(store->MigrationCopy().empty()) << path;
      store->Seed(server::DemoSeedData(kToday));
    }
    // Marked as a feedback store of this version: it opens again as it is.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* marker = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &marker, nullptr);
    ASSERT_EQ(sqlite3_step(marker), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(marker, 0), server::sqlite::kApplicationId);
    sqlite3_finalize(marker);
    sqlite3_close(db);
    EXPECT_EQ(server_test::EntryIds(*SqliteStore::Open(path), 1000).size(), 320u);
  }
}

// A store of a newer version, or stamped with a version no step leads from,
// is refused byte for byte untouched (older ones are migrated: see
// SqliteMigrationTest).
TEST(SqliteStoreFile, AStoreOfAVersionItCannotMigrateIsRefusedUntouched) {
  TempDir dir;
  for (const int version : {server::sqlite::kSchemaVersion + 1, 99, 0}) {
    const std::string path = NewStore(dir, "v" + std::to_string(version) + ".db");
    RunSql(path, "PRAGMA journal_mode = DELETE; PRAGMA user_version = " + std::to_string(version));
    const std::string before = ReadBytes(path);
    const std::string refusal = OpenRefusal(path);
    EXPECT_NE(refusal.find("结构版本为 " + std::to_string(version)), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("未作任何改动"), std::string::npos) << refusal;
    EXPECT_EQ(ReadBytes(path), before) << version;
  }
}

// Version 3 was made only by development builds between 1.1 and 1.2: no
// step leads from it, and the refusal says what to do.
TEST(SqliteStoreFile, AStoreOfADevelopmentVersionIsRefusedUntouchedSayingWhatToDo) {
  TempDir dir;
  const std::string path = NewStore(dir, "v3.db");
  RunSql(path, "PRAGMA journal_mode = DELETE; PRAGMA user_version = 3");
  const std::string before = ReadBytes(path);
  EXPECT_EQ(OpenRefusal(path),
            "“" + path +
                "”的数据库结构版本为 3，这是未发布的开发版本建立的库，本程序不能打开，也不能升级"
                "它，未作任何改动。请用正式版本（1.0、1.1、1.2）下所做的备份恢复；或者向开发人员"
                "要建立这个库的开发版本程序，用它把数据导出。");
  EXPECT_EQ(ReadBytes(path), before);
}

TEST(SqliteStoreFile, AStoreThatCannotBeWrittenIsRefusedAtOpening) {
  TempDir dir;
  // A store file without write permission.
  const std::string readOnlyFile = NewStore(dir, "readonly.db");
  RunSql(readOnlyFile, "PRAGMA journal_mode = DELETE");
  fs::permissions(readOnlyFile,
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string before = ReadBytes(readOnlyFile);
  const ChildResult refused = OpenUnprivileged(readOnlyFile);
  EXPECT_EQ(refused.exitStatus, 1) << refused.errors;
  EXPECT_NE(refused.errors.find("只读"), std::string::npos) << refused.errors;
  EXPECT_EQ(ReadBytes(readOnlyFile), before);

  // A writable store in a folder where its write-ahead log cannot be made.
  fs::create_directory(dir.Path() / "locked");
  const std::string lockedFolderStore = NewStore(dir, "locked/store.db");
  RunSql(lockedFolderStore, "PRAGMA journal_mode = DELETE");
  fs::permissions(lockedFolderStore, fs::perms::all);
  fs::permissions(dir.Path() / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
  const ChildResult lockedRefusal = OpenUnprivileged(lockedFolderStore);
  EXPECT_EQ(lockedRefusal.exitStatus, 1) << lockedRefusal.errors;
  EXPECT_NE(lockedRefusal.errors.find("所在的文件夹不可写"), std::string::npos)
      << lockedRefusal.errors;
}

// A file the store refuses at opening, and the cause its message must name.
struct FileCase {
  std::string name;
  // Makes the file in `dir` and returns its path; runs in the child that
  // then opens it, as root when this process is.
  std::function<std::string(const TempDir& dir)> make;
  std::string said;        // the message names this cause
  std::string sqlite;      // SQLite's words in the detail, never in the message; "" for none
  bool otherUser = false;  // opened as "nobody" when this process runs as root
  bool smallDisk = false;  // `dir`/disk is a full tmpfs of the child's own
};

// What the store refused a file with: the operator's message, and
// SQLite's own words as its detail.
struct Refusal {
  std::string message;
  std::string detail;
};

// SQLite's words, which the operator is never shown.
bool HoldsSqliteText(const std::string& text) {
  for (const char* word :
       {"SQLITE_", "sqlite3", "database disk image", "not a database", "disk is full",
        "unable to open", "readonly database", "I/O error", "database is locked"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

// Opens the file of `c` in a child and returns its refusal, or a message
// that says what went wrong instead: opened, changed, or no disk to fill.
Refusal RefusalOf(const TempDir& dir, const FileCase& c) {
  const ChildResult result = RunChild([&] {
    if (c.smallDisk) {
      fs::create_directory(dir.Path() / "disk");
      if (!MountSmallDisk(dir.Path() / "disk", std::size_t{512} * 1024)) {
        std::fputs("<no tmpfs could be mounted>", stderr);
        return 3;
      }
    }
    const std::string path = c.make(dir);
    if (c.smallDisk) FillDisk(dir.Path() / "disk");
    const std::string before = ReadBytes(path);
    const auto reopen = [&] {
      if (c.otherUser && !DropRoot()) return 4;
      try {
        SqliteStore::Open(path);
        std::fputs("<opened>", stderr);
        return 2;
      } catch (const StoreError& error) {
        std::fputs(error.what(), stderr);
        std::fputs("\x1f", stderr);
        std::fputs(error.Detail().c_str(), stderr);
      }
      return 0;
    };
    if (const int status = reopen(); status != 0) return status;
    return ReadBytes(path) == before ? 1 : 5;
  });
  const std::size_t split = result.errors.find('\x1f');
  Refusal refusal{result.errors.substr(0, split),
                  split == std::string::npos ? std::string() : result.errors.substr(split + 1)};
  if (result.exitStatus == 5) refusal.message = "<file changed> " + refusal.message;
  return refusal;
}

// Each file the store cannot use is refused with its own cause, and left as
// it was; only a file that holds no feedback store is called none.
TEST(SqliteStoreFile, EachRefusalAtOpeningNamesItsCause) {
  const auto lockedFolder = [](const TempDir& dir, const std::string& name, bool rollbackJournal) {
    const fs::path folder = dir.Path() / name;
    fs::create_directory(folder);
    const std::string path = NewStore(dir, name + "/store.db");
    if (rollbackJournal) RunSql(path, "PRAGMA journal_mode = DELETE");
    fs::permissions(path, fs::perms::all);
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    return path;
  };
  const std::vector<FileCase> cases = {
      {"a store in a read-only folder",
       [&](const TempDir& dir) { return lockedFolder(dir, "locked-wal", false); },
       "所在的文件夹不可写", "readonly database", true},
      {"a store with a rollback journal in a read-only folder",
       [&](const TempDir& dir) { return lockedFolder(dir, "locked-journal", true); },
       "所在的文件夹不可写", "readonly database", true},
      {"a new store in a read-only folder",
       [&](const TempDir& dir) {
         lockedFolder(dir, "locked-new", false);
         return dir.File("locked-new/new.db");
       },
       "所在的文件夹不可写", "unable to open", true},
      {"a store on a full disk", [](const TempDir& dir) { return NewStore(dir, "disk/store.db"); },
       "磁盘已满", "I/O error", false, true},
      {"a new store on a full disk", [](const TempDir& dir) { return dir.File("disk/new.db"); },
       "磁盘已满", "disk is full", false, true},
      {"a store cut to half its size",
       [](const TempDir& dir) {
         const std::string path = NewStore(dir, "cut.db");
         fs::resize_file(path, fs::file_size(path) / 2);
         return path;
       },
       "已损坏", "malformed", false},
      {"a store whose pages were overwritten",
       [](const TempDir& dir) {
         const std::string path = NewStore(dir, "overwritten.db");
         std::string bytes = ReadBytes(path);
         std::fill(bytes.begin() + 4096, bytes.end(), '\x5a');
         WriteBytes(path, bytes);
         return path;
       },
       "已损坏", "malformed", false},
      {"another program's SQLite file",
       [](const TempDir& dir) {
         const std::string path = dir.File("customers.db");
         RunSql(path, "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)");
         return path;
       },
       "不是用户心语数据库", "", false},
      {"a text file",
       [](const TempDir& dir) {
         WriteBytes(dir.File("notes.txt"), "shopping: milk, bread\n");
         return dir.File("notes.txt");
       },
       "不是用户心语数据库", "not a database", false},
      {"a store in a folder that is not there",
       [](const TempDir& dir) { return dir.File("gone/store.db"); }, "无法打开数据库",
       "unable to open", false},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto [refusal, detail] = RefusalOf(dir, c);
    EXPECT_NE(refusal.find(c.said), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find('<'), std::string::npos) << refusal;
    for (const char* other :
         {"所在的文件夹不可写", "磁盘已满", "已损坏", "不是用户心语数据库", "无法打开数据库"}) {
      if (c.said != other) {
        EXPECT_EQ(refusal.find(other), std::string::npos) << refusal;
      }
    }
    EXPECT_FALSE(HoldsSqliteText(refusal)) << refusal;
    EXPECT_EQ(refusal.find("详细信息"), std::string::npos) << refusal;
    EXPECT_NE(detail.find(c.sqlite), std::string::npos) << detail;
    if (c.sqlite.empty()) {
      EXPECT_EQ(detail, "");
    }
  }
  // A damaged store is no other program's file: the operator is told to
  // restore it.
  TempDir dir;
  EXPECT_NE(RefusalOf(dir, cases.at(5)).message.find("请用备份恢复"), std::string::npos);
}

// The workstation says so once, in Chinese, and stops before any window:
// no screenshot is written.
TEST(SqliteStoreFile, TheWorkstationRefusesAReadOnlyStoreBeforeItsWindowOpens) {
  TempDir dir;
  const std::string store = NewStore(dir, "readonly.db");
  RunSql(store, "PRAGMA journal_mode = DELETE");
  fs::permissions(store, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string shot = dir.File("shot.png");
  // Qt wants a runtime folder of the user's own.
  const fs::path runtime = dir.Path() / "runtime";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  if (geteuid() == 0) {
    ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
  }
  const ChildResult run = RunUnprivileged([&] {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    execl(WORKSTATION, WORKSTATION, "--database", store.c_str(), "--screenshot", shot.c_str(),
          static_cast<char*>(nullptr));
    return 127;
  });
  EXPECT_EQ(run.exitStatus, 1) << run.errors;
  EXPECT_NE(run.errors.find("是只读的"), std::string::npos) << run.errors;
  std::istringstream lines(run.errors);
  std::vector<std::string> said;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) said.push_back(line);
  }
  EXPECT_EQ(said.size(), 1u) << run.errors;
  EXPECT_FALSE(fs::exists(shot));
}

// Runs the workstation to a screenshot of its window on `store`; its exit
// status, -1 when it did not exit.
int RunWorkstationOn(const TempDir& dir, const std::string& store) {
  const fs::path runtime = dir.Path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const std::string shot = dir.File("shot.png");
  const pid_t child = fork();
  if (child == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    setenv("HOME", dir.Path().c_str(), 1);
    execl(WORKSTATION, WORKSTATION, "--database", store.c_str(), "--screenshot", shot.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The workstation's start gives a file it makes the demo data; a store that
// was there keeps what it holds, no entries or its own.
TEST(SqliteStoreFile, TheWorkstationGivesTheDemoDataToANewFileOnly) {
  TempDir dir;
  const std::string fresh = dir.File("new.db");
  ASSERT_EQ(RunWorkstationOn(dir, fresh), 0);
  EXPECT_EQ(server_test::EntryIds(*SqliteStore::Open(fresh), 1000).size(), 320u);
  ASSERT_EQ(RunWorkstationOn(dir, fresh), 0);
  EXPECT_EQ(server_test::EntryIds(*SqliteStore::Open(fresh), 1000).size(), 320u);

  const std::string withoutEntries = dir.File("without-entries.db");
  SqliteStore::Open(withoutEntries)
      ->Seed({.regions = {{"01", "东州市"}}, .operators = {{"8001", "林晓雯", "01", ""}}});
  ASSERT_EQ(RunWorkstationOn(dir, withoutEntries), 0);
  const auto store = SqliteStore::Open(withoutEntries);
  EXPECT_FALSE(store->HasEntries());
  EXPECT_EQ(store->Regions().size(), 1u);
}

// A reader in the middle of a read transaction neither blocks a reply nor
// sees it before its transaction ends: the journal is a write-ahead log.
TEST(SqliteStoreFile, AnOpenReadDoesNotBlockAWriter) {
  TempDir dir;
  const std::string path = NewStore(dir, "shared.db");
  const auto writer = SqliteStore::Open(path);
  const std::int64_t id = server_test::EntryIds(*writer, 1).at(0);
  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &reader), SQLITE_OK);
  const auto readAnswer = [&] {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(reader, "SELECT ifnull(answ, '') FROM user_idea WHERE id = ?", -1, &select,
                       nullptr);
    sqlite3_bind_int64(select, 1, id);
    std::string answer = sqlite3_step(select) == SQLITE_ROW
                             ? reinterpret_cast<const char*>(sqlite3_column_text(select, 0))
                             : "<no row>";
    sqlite3_finalize(select);
    return answer;
  };
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string seen = readAnswer();

  const std::int64_t version = writer->FindEntry(id)->version;
  const server::ChangeOutcome outcome = writer->Reply({id, version, "8001"}, "读的同时写入", "");
  EXPECT_EQ(outcome.kind, server::ChangeOutcome::Kind::Applied);
  EXPECT_EQ(readAnswer(), seen) << "the reader's snapshot changed under it";

  ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  EXPECT_EQ(readAnswer(), "读的同时写入");
  sqlite3_close(reader);
}

// A reply the writer reported committed.
struct ReportedReply {
  std::int64_t id = 0;
  std::int64_t version = 0;
  std::string text;
};

// A run of store_writer, ended with SIGKILL.
struct WriterRun {
  std::vector<ReportedReply> reported;  // in the order reported
  bool killed = false;                  // false when it had stopped on its own
};

using Clock = std::chrono::steady_clock;

// Runs store_writer on the store at `path` and kills it with SIGKILL as soon
// as `killNow`, given how many replies it has reported and how long ago the
// first, says so (or after 30 s). What it wrote before it died counts as
// reported.
WriterRun KillWriter(const std::string& path,
                     const std::function<bool(std::size_t, Clock::duration)>& killNow) {
  WriterRun run;
  int output[2];
  if (pipe(output) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    execl(STORE_WRITER, STORE_WRITER, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  std::string pending;
  char buffer[4096];
  const auto readSome = [&] {
    const ssize_t n = read(output[0], buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
         pending.erase(0, end + 1)) {
      std::istringstream line(pending.substr(0, end));
      ReportedReply reply;
      line >> reply.id >> reply.version;
      line.ignore(1);
      std::getline(line, reply.text);
      run.reported.push_back(std::move(reply));
    }
    return true;
  };
  const Clock::time_point start = Clock::now();
  std::optional<Clock::time_point> first;
  while (Clock::now() - start < std::chrono::seconds(30)) {
    if (first && killNow(run.reported.size(), Clock::now() - *first)) break;
    pollfd ready{output[0], POLLIN, 0};
    if (poll(&ready, 1, 1) <= 0) continue;
    if (!readSome()) break;
    if (!first && !run.reported.empty()) first = Clock::now();
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  while (readSome()) {
  }
  close(output[0]);
  return run;
}

// Every reply reported is in the store at `path`, and SQLite finds the whole
// file sound.
void ExpectRepliesKept(const std::string& path, const std::vector<ReportedReply>& reported) {
  const auto store = SqliteStore::Open(path);
  std::map<std::int64_t, const ReportedReply*> last;
  for (const ReportedReply& reply : reported) last[reply.id] = &reply;
  std::map<std::int64_t, std::vector<std::string>> history;
  for (const auto& [id, reply] : last) {
    const std::optional<server::StoredEntry> entry = store->FindEntry(id);
    ASSERT_TRUE(entry.has_value()) << id;
    // A reply committed after the last report may have followed.
    EXPECT_GE(entry->version, reply->version) << "entry " << id;
    if (entry->version == reply->version) {
      EXPECT_EQ(entry->answ.value_or(""), reply->text) << id;
    }
    for (const server::HistoryEntry& h : store->ReplyHistory(id)) history[id].push_back(h.answ);
  }
  for (const ReportedReply& reply : reported) {
    const std::vector<std::string>& kept = history[reply.id];
    EXPECT_NE(std::find(kept.begin(), kept.end(), reply.text), kept.end())
        << reply.text << " of entry " << reply.id << " was lost";
  }
  server::Statement check(store->Handle(), "PRAGMA integrity_check");
  std::vector<std::string> faults;
  while (check.Step()) faults.push_back(check.Text(0));
  EXPECT_EQ(faults, std::vector<std::string>{"ok"});
}

// A writer killed with SIGKILL in the middle of a run of replies loses none
// that it reported committed.
TEST(SqliteStoreFile, KillingTheWriterLosesNoCommittedReply) {
  TempDir dir;
  const std::string path = NewStore(dir, "killed.db");
  constexpr std::size_t kReported = 300;
  const WriterRun run =
      KillWriter(path, [](std::size_t reported, Clock::duration) { return reported >= kReported; });
  ASSERT_TRUE(run.killed) << "the writer stopped on its own";
  ASSERT_GE(run.reported.size(), kReported);
  ExpectRepliesKept(path, run.reported);
}

// Killed at any moment, within a commit or between two, the writer loses no
// reply it reported: five runs, each killed at a random moment of its own
// part of the first 300 ms after its first reply.
TEST(SqliteStoreFile, AWriterKilledAtARandomMomentLosesNoReplyItReported) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  for (int n = 0; n < 5; ++n) {
    const auto moment =
        std::chrono::milliseconds(std::uniform_int_distribution<int>(n * 60, n * 60 + 59)(random));
    SCOPED_TRACE("killed " + std::to_string(moment.count()) + " ms after its first reply");
    TempDir dir;
    const std::string path = NewStore(dir, "killed.db");
    const WriterRun run = KillWriter(
        path, [&](std::size_t, Clock::duration sinceFirst) { return sinceFirst >= moment; });
    ASSERT_TRUE(run.killed) << "the writer stopped on its own";
    ASSERT_FALSE(run.reported.empty());
    ExpectRepliesKept(path, run.reported);
  }
}

// The store file and its write-ahead log, byte for byte.
struct FileBytes {
  std::string file;
  std::optional<std::string> log;  // none without a log
  bool operator==(const FileBytes&) const = default;
};

FileBytes BytesOf(const std::string& path) {
  const std::string log = path + "-wal";
  return {ReadBytes(path), fs::exists(log) ? std::optional(ReadBytes(log)) : std::nullopt};
}

// The number of the root page of the table or index `name` and the page
// size, read with SQLite itself.
std::pair<std::int64_t, std::int64_t> RootPage(const std::string& path, const std::string& name) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const auto number = [db](const std::string& sql) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr);
    const std::int64_t value =
        sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int64(select, 0) : 0;
    sqlite3_finalize(select);
    return value;
  };
  const std::int64_t root =
      number("SELECT rootpage FROM sqlite_schema WHERE name = '" + name + "'");
  const std::int64_t size = number("PRAGMA page_size");
  sqlite3_close(db);
  return {root, size};
}

// Writes `length` bytes of garbage at `offset` into the file at `path`, in
// place, as a stray program or a failing disk would.
void Scribble(const std::string& path, std::int64_t offset, std::int64_t length) {
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  std::string garbage(static_cast<std::size_t>(length), '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i)
    garbage[i] = static_cast<char>((i * 7919 + 13) % 251);
  EXPECT_EQ(pwrite(fd, garbage.data(), garbage.size(), offset), static_cast<ssize_t>(length));
  ::close(fd);
}

// Overwrites the root page of the table or index `name` in the store at
// `path`.
void ScribbleOverRoot(const std::string& path, const std::string& name) {
  const auto [root, pageSize] = RootPage(path, name);
  ASSERT_GT(root, 1) << name;
  Scribble(path, (root - 1) * pageSize, pageSize);
}

// What `call` threw, or "<no error>".
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const StoreError& error) {
    return error.what();
  }
  return "<no error>";
}

// A damage of an open store's file, and the call that first meets it.
struct DamageCase {
  std::string name;
  std::function<void(const std::string& path)> damage;
  std::string meets;  // "list" or "reply"
  server::FileFault fault;
};

// A damaged file, found by any statement of an open store, stops every
// later one on the store: each call says the file is damaged and how to
// restore it, and the file and its write-ahead log stay byte for byte as
// they were when the damage was found, the store's close included.
TEST(SqliteStoreFile, ADamageFoundWhileOpenStopsEveryLaterStatement) {
  const std::vector<DamageCase> cases = {
      {"user_idea's root page overwritten, met by a list",
       [](const std::string& path) { ScribbleOverRoot(path, "user_idea"); }, "list",
       server::FileFault::Corrupt},
      {"user_idea's root page overwritten, met by a reply",
       [](const std::string& path) { ScribbleOverRoot(path, "user_idea"); }, "reply",
       server::FileFault::Corrupt},
      {"the file's header overwritten, met by a list",
       [](const std::string& path) { Scribble(path, 0, 16); }, "list",
       server::FileFault::NotADatabase},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = NewStore(dir, "damaged.db");
    auto store = SqliteStore::Open(path);
    const std::vector<std::int64_t> ids = server_test::EntryIds(*store, 4);
    ASSERT_EQ(ids.size(), 4u);
    std::vector<std::int64_t> versions;
    for (const std::int64_t id : ids) versions.push_back(store->FindEntry(id)->version);
    // A commit the log holds and a checkpoint would copy into the file.
    store->ClaimEntry(ids[3], "8002", false);
    ASSERT_GT(fs::file_size(path + "-wal"), 0u);

    c.damage(path);
    store->ReleaseMemory();  // the pages are read from the file again
    std::string found;
    std::string detail;
    try {
      if (c.meets == "list") {
        server_test::EntryIds(*store, 1000);
      } else {
        store->Reply({ids[0], versions[0], "8001"}, "损坏时的回复", "");
      }
    } catch (const server::SqliteError& error) {
      found = error.what();
      detail = error.Detail();
      EXPECT_EQ(server::FaultOf(error), c.fault) << found;
    }
    EXPECT_NE(found.find("数据库文件“" + path + "”已损坏（可能被截断或被改写）"), std::string::npos)
        << found;
    EXPECT_NE(found.find("本程序不再写入它"), std::string::npos) << found;
    EXPECT_TRUE(found.ends_with("请关闭工作台，用备份恢复。")) << found;
    EXPECT_FALSE(HoldsSqliteText(found)) << found;
    EXPECT_TRUE(HoldsSqliteText(detail)) << detail;
    const FileBytes damaged = BytesOf(path);

    const std::vector<std::pair<std::string, std::function<void()>>> later = {
        {"a reply",
         [&] {
           store->Reply({ids[0], versions[0], "8001"}, "之后的回复", "");
         }},
        {"a delete",
         [&] {
           store->Delete({ids[1], versions[1], "8001"});
         }},
        {"a claim", [&] { store->ClaimEntry(ids[2], "8001", true); }},
        {"the end of a claim", [&] { store->EndClaim(ids[3], "8002"); }},
        {"a list", [&] { server_test::EntryIds(*store, 1000); }},
        {"the regions", [&] { store->Regions(); }},
        {"an own template", [&] { store->AddOwnTemplate("8001", "标题", "正文"); }},
        {"the change signal", [&] { store->WatchChanges(); }},
        {"releasing memory", [&] { store->ReleaseMemory(); }},
    };
    for (const auto& [name, call] : later) {
      EXPECT_EQ(ErrorOf(call), found) << name;
    }
    EXPECT_TRUE(BytesOf(path) == damaged) << "written after the damage was found";
    store.reset();
    EXPECT_TRUE(BytesOf(path) == damaged) << "written by the close";
  }
}

// A store whose last session did not end cleanly (its write-ahead log left
// behind) is checked before it is used: sound, it opens with every reply
// reported; damaged, it is refused and left as it was, log and all. A store
// closed cleanly since is not checked: its damage is met where it lies.
TEST(SqliteStoreFile, AStoreLeftByAKilledWriterIsCheckedBeforeItIsUsed) {
  struct EndCase {
    std::string name;
    bool closedSince;     // opened and closed cleanly after the kill
    std::string damaged;  // the table or index whose root page is overwritten
  };
  // The writer never writes the profiles or the subscribers: their pages are
  // not in the log. The check's statement fails on the table's damage and
  // reports the index's.
  const std::vector<EndCase> cases = {
      {"killed, sound", false, ""},
      {"killed, then a table damaged", false, "profiles"},
      {"killed, then an index damaged", false, "sqlite_autoindex_subscribers_1"},
      {"killed, closed cleanly since, then damaged", true, "profiles"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = NewStore(dir, "killed.db");
    const WriterRun run =
        KillWriter(path, [](std::size_t reported, Clock::duration) { return reported >= 20; });
    ASSERT_TRUE(run.killed);
    ASSERT_GT(fs::file_size(path + "-wal"), 0u) << "the kill left no log";
    if (c.closedSince) {
      SqliteStore::Open(path);
      ASSERT_FALSE(fs::exists(path + "-wal"));
    }
    if (!c.damaged.empty()) ScribbleOverRoot(path, c.damaged);
    const FileBytes before = BytesOf(path);

    if (c.damaged.empty()) {
      ExpectRepliesKept(path, run.reported);
    } else if (!c.closedSince) {
      const std::string refusal = OpenRefusal(path);
      EXPECT_EQ(refusal,
                "数据库文件“" + path +
                    "”已损坏（可能被截断或被改写），无法打开，未作任何改动。请用备份恢复。");
      EXPECT_TRUE(BytesOf(path) == before) << "the refusal changed the file or its log";
    } else {
      const auto store = SqliteStore::Open(path);
      const std::string callerno = server::DemoSeedData(kToday).profiles.at(0).callerno;
      const std::string refusal = ErrorOf([&] { store->FindProfile(callerno); });
      EXPECT_NE(refusal.find("已损坏（可能被截断或被改写），为免损坏更多数据"), std::string::npos)
          << refusal;
    }
  }
}

// Which of SQLite's results say the file itself is damaged.
TEST(SqliteStoreFile, OnlyAFaultOfTheFileItselfIsDamage) {
  const std::vector<std::pair<int, bool>> codes = {
      {SQLITE_CORRUPT, true},
      {SQLITE_CORRUPT_VTAB, true},
      {SQLITE_CORRUPT_SEQUENCE, true},
      {SQLITE_CORRUPT_INDEX, true},
      {SQLITE_NOTADB, true},
      {SQLITE_IOERR_READ, true},
      {SQLITE_IOERR_SHORT_READ, true},
      {SQLITE_IOERR, false},
      {SQLITE_IOERR_WRITE, false},
      {SQLITE_IOERR_FSYNC, false},
      {SQLITE_IOERR_SHMOPEN, false},
      {SQLITE_FULL, false},
      {SQLITE_BUSY, false},
      {SQLITE_CONSTRAINT_UNIQUE, false},
      {SQLITE_READONLY, false},
      {SQLITE_INTERRUPT, false},
      {SQLITE_CANTOPEN, false},
      {SQLITE_ERROR, false},
  };
  for (const auto& [code, damage] : codes) {
    EXPECT_EQ(server::IsDamage(code), damage) << sqlite3_errstr(code) << " (" << code << ")";
  }
}

}  // namespace
