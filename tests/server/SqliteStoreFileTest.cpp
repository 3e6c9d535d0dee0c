// The SQLite store's file: what it opens, what it refuses and leaves as it
// was, and what a reader or a killed writer does to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data/DateTime.h"
#include "server/demo/DemoData.h"
#include "server/sqlite/SqliteSchema.h"
#include "server/sqlite/SqliteStore.h"
#include "tests/server/EntryIds.h"

namespace {

namespace fs = std::filesystem;
using server::SqliteStore;
using server::StoreError;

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

// Gives the calling (child) process a mount namespace of its own, with a
// tmpfs of `bytes` at `folder`; as root directly, otherwise in a user
// namespace of its own. False when neither is allowed.
bool MountSmallDisk(const fs::path& folder, std::size_t bytes) {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const auto write = [](const char* file, const std::string& text) {
      std::ofstream(file) << text;
    };
    write("/proc/self/setgroups", "deny");
    write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  } else if (unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  const std::string size = "size=" + std::to_string(bytes);
  return mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

// Writes into `folder` until its disk has no room left.
void FillDisk(const fs::path& folder) {
  const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string block(4096, 'x');
  while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
  }
  ::close(fd);
}

// A file the store refuses at opening, and the cause its message must name.
struct FileCase {
  std::string name;
  // Makes the file in `dir` and returns its path; runs in the child that
  // then opens it, as root when this process is.
  std::function<std::string(const TempDir& dir)> make;
  std::string said;        // the message names this cause
  bool otherUser = false;  // opened as "nobody" when this process runs as root
  bool smallDisk = false;  // `dir`/disk is a full tmpfs of the child's own
};

// Opens the file of `c` in a child and returns its refusal, or a line that
// says what went wrong instead: opened, changed, or no disk to fill.
std::string RefusalOf(const TempDir& dir, const FileCase& c) {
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
      }
      return 0;
    };
    if (const int status = reopen(); status != 0) return status;
    return ReadBytes(path) == before ? 1 : 5;
  });
  if (result.exitStatus == 5) return "<file changed> " + result.errors;
  return result.errors;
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
       "所在的文件夹不可写", true},
      {"a store with a rollback journal in a read-only folder",
       [&](const TempDir& dir) { return lockedFolder(dir, "locked-journal", true); },
       "所在的文件夹不可写", true},
      {"a new store in a read-only folder",
       [&](const TempDir& dir) {
         lockedFolder(dir, "locked-new", false);
         return dir.File("locked-new/new.db");
       },
       "所在的文件夹不可写", true},
      {"a store on a full disk", [](const TempDir& dir) { return NewStore(dir, "disk/store.db"); },
       "磁盘已满", false, true},
      {"a new store on a full disk", [](const TempDir& dir) { return dir.File("disk/new.db"); },
       "磁盘已满", false, true},
      {"a store cut to half its size",
       [](const TempDir& dir) {
         const std::string path = NewStore(dir, "cut.db");
         fs::resize_file(path, fs::file_size(path) / 2);
         return path;
       },
       "已损坏", false},
      {"a store whose pages were overwritten",
       [](const TempDir& dir) {
         const std::string path = NewStore(dir, "overwritten.db");
         std::string bytes = ReadBytes(path);
         std::fill(bytes.begin() + 4096, bytes.end(), '\x5a');
         WriteBytes(path, bytes);
         return path;
       },
       "已损坏", false},
      {"another program's SQLite file",
       [](const TempDir& dir) {
         const std::string path = dir.File("customers.db");
         RunSql(path, "CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT)");
         return path;
       },
       "不是用户心语数据库", false},
      {"a text file",
       [](const TempDir& dir) {
         WriteBytes(dir.File("notes.txt"), "shopping: milk, bread\n");
         return dir.File("notes.txt");
       },
       "不是用户心语数据库", false},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string refusal = RefusalOf(dir, c);
    EXPECT_NE(refusal.find(c.said), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find('<'), std::string::npos) << refusal;
    for (const char* other : {"所在的文件夹不可写", "磁盘已满", "已损坏", "不是用户心语数据库"}) {
      if (c.said != other) {
        EXPECT_EQ(refusal.find(other), std::string::npos) << refusal;
      }
    }
  }
  // A damaged store is no other program's file: the operator is told to
  // restore it.
  TempDir dir;
  EXPECT_NE(RefusalOf(dir, cases.at(5)).find("请用备份恢复"), std::string::npos);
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

// A writer killed with SIGKILL in the middle of a run of replies loses none
// that it reported committed.
TEST(SqliteStoreFile, KillingTheWriterLosesNoCommittedReply) {
  TempDir dir;
  const std::string path = NewStore(dir, "killed.db");
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    execl(STORE_WRITER, STORE_WRITER, path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  constexpr int kReported = 300;
  std::map<std::int64_t, std::pair<std::int64_t, std::string>> lastReply;  // id -> version, text
  std::vector<std::string> reported;
  {
    std::string pending;
    char buffer[4096];
    while (static_cast<int>(reported.size()) < kReported) {
      const ssize_t n = read(output[0], buffer, sizeof buffer);
      if (n <= 0) break;
      pending.append(buffer, n);
      for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
           pending.erase(0, end + 1)) {
        std::istringstream line(pending.substr(0, end));
        std::int64_t id = 0, version = 0;
        std::string word, number;
        line >> id >> version >> word >> number;
        lastReply[id] = {version, word + " " + number};
        reported.push_back(word + " " + number);
      }
    }
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(output[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "the writer stopped on its own";
  ASSERT_GE(static_cast<int>(reported.size()), kReported);

  const auto store = SqliteStore::Open(path);
  for (const auto& [id, reply] : lastReply) {
    const std::optional<server::StoredEntry> entry = store->FindEntry(id);
    ASSERT_TRUE(entry.has_value()) << id;
    // A reply committed after the last report may have followed.
    EXPECT_GE(entry->version, reply.first) << "entry " << id;
    if (entry->version == reply.first) {
      EXPECT_EQ(entry->answ.value_or(""), reply.second) << id;
    }
  }
  std::vector<std::string> history;
  for (const auto& [id, reply] : lastReply) {
    for (const server::HistoryEntry& h : store->ReplyHistory(id)) history.push_back(h.answ);
  }
  for (const std::string& text : reported) {
    EXPECT_NE(std::find(history.begin(), history.end(), text), history.end())
        << text << " was lost";
  }
}

}  // namespace
