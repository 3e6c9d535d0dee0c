/*
 * Keeps a copy of a SQLite database beside its file by way of SQLite's backup interface.
 * KeepCopy() picks a free name, creates an empty partial file, fills it through two connections of
 * its own, and renames it only after the backup has finished and the target is closed. Failures
 * end in a StoreError.
 */
#include "server/sqlite/SqliteFileCopy.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "server/store/Store.h"

namespace server::sqlite {

namespace {

namespace fs = std::filesystem;

constexpr int kMostCopies = 1000;

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

[[noreturn]] void CopyFailed(const std::string& copy, const std::string& detail) {
  throw StoreError("无法在数据库旁保存升级前的备份“" + copy +
                       "”，数据库未作任何改动。请检查磁盘空间和文件夹的写权限。",
                   detail);
}

// For store.db at version 2 the names tried are store.db.v2.bak, store.db.v2-2.bak and on to
// store.db.v2-1000.bak.
std::string FreeCopyName(const std::string& file, int version) {
  const std::string stem = file + ".v" + std::to_string(version);
  for (int n = 1; n <= kMostCopies; ++n) {
    std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".bak";
    std::error_code error;
    // Looks at the name itself, not through a link, so a dangling symlink counts as taken too.
    if (!fs::exists(fs::symlink_status(name, error))) return name;
  }
  throw StoreError("数据库旁已有 " + std::to_string(kMostCopies) + " 份结构版本 " +
                   std::to_string(version) + " 的备份（“" + stem +
                   "….bak”），未作任何改动。请移走不再需要的备份后重试。");
}

// Flushes the folder's entry of a renamed file to disk.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Best effort: the copy is already whole under its final name by now.
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string KeepCopy(sqlite3* db, int version) {
  const char* file = sqlite3_db_filename(db, "main");
  if (file == nullptr || *file == '\0') return {};
  const std::string copy = FreeCopyName(file, version);
  // Left by a copy that was cut short: never a copy under its final name.
  const std::string partial = copy + ".partial";
  // A leftover partial file would make the O_EXCL below fail, and SQLite could roll a leftover
  // journal back into the new file.
  for (const char* suffix : {"", "-journal"}) {
    std::error_code ignored;
    fs::remove(partial + suffix, ignored);
  }
  // Made with the store's own permissions before any data goes into it.
  std::error_code error;
  const fs::perms perms =
      fs::status(file, error).permissions() &
      (fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
       fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
  const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        error ? 0600 : static_cast<mode_t>(perms));
  if (fd < 0) CopyFailed(copy, std::error_code(errno, std::generic_category()).message());
  ::close(fd);

  // A second connection reads the file: the caller's, holding the write lock
  // in a transaction, cannot be the source of a backup.
  sqlite3* raw = nullptr;
  const int openedSource = sqlite3_open_v2(file, &raw, SQLITE_OPEN_READONLY, nullptr);
  // Owned before the result is checked: SQLite usually hands out a handle even when opening fails,
  // and it must be closed.
  const Connection source(raw);
  raw = nullptr;
  const int openedTarget = sqlite3_open_v2(partial.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Connection target(raw);
  // Does not return, as CopyFailed throws. The message is copied first because closing the target
  // frees its text.
  const auto fail = [&](sqlite3* which) {
    std::string detail = sqlite3_errmsg(which);
    target.reset();
    std::error_code ignored;
    fs::remove(partial, ignored);
    fs::remove(partial + "-journal", ignored);
    CopyFailed(copy, detail);
  };
  if (openedSource != SQLITE_OK) fail(source.get());
  if (openedTarget != SQLITE_OK) fail(target.get());
  sqlite3_backup* backup = sqlite3_backup_init(target.get(), "main", source.get(), "main");
  // SQLite leaves a backup's errors on the target connection, also those met while reading the
  // source.
  if (backup == nullptr) fail(target.get());
  // -1 copies all pages in one step. Finish must follow even a failed step, and both results
  // count: finish may report OK after a step that was merely busy.
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE || finished != SQLITE_OK) fail(target.get());
  // Closed before the rename, so no connection still holds the file under its old name.
  target.reset();

  fs::rename(partial, copy, error);
  if (error) {
    fs::remove(partial, error);
    CopyFailed(copy, error.message());
  }
  SyncFolder(fs::path(copy).parent_path());
  return copy;
}

}  // namespace server::sqlite
