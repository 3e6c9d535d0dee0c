#include "workstation/ReplyDrafts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>

namespace workstation {

namespace {

// What every draft file says it is, so that anything else is known as such.
constexpr char kFormat[] = "useridea-reply-draft";
constexpr int kVersion = 1;
// The longest entry id's part of a file name; an id that needs more is kept
// nowhere (the module's ids are numbers).
constexpr std::size_t kMaxNameBytes = 120;
// A temporary file this old is one a seat killed while writing left.
constexpr std::time_t kStaleTemporarySeconds = 3600;

// A file descriptor, closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  // Closes it now: 0, or close's errno (a write the file system failed late).
  int Close() {
    const int fd = std::exchange(fd_, -1);
    return ::close(fd) == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

// The folder's lock, held while a seat checks a name and then renames,
// removes or moves aside what it found, so that another seat does not change
// it between the two. flock on the folder itself; where the file system has
// no such lock (NFS), each seat goes on without it.
class FolderLock {
 public:
  explicit FolderLock(int folder) : folder_(folder) {
    while ((held_ = ::flock(folder_, LOCK_EX) == 0) == false && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (held_) ::flock(folder_, LOCK_UN);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int folder_;
  bool held_ = false;
};

// The part of a file name that stands for `text`: ASCII letters, digits, '-'
// and '_' as they are, any other byte as %XX, so that it is never "." or
// ".." and holds no '/'.
std::string NamePart(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string part;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || byte == '-' || byte == '_') {
      part += c;
    } else {
      part += '%';
      part += kHex[byte >> 4U];
      part += kHex[byte & 15U];
    }
  }
  return part;
}

std::string EntryName(const std::string& entryId) {
  if (entryId.empty()) return {};
  std::string name = NamePart(entryId);
  return name.size() > kMaxNameBytes ? std::string() : name + ".json";
}

QString StoreHash(const QString& storeTarget) {
  return QString::fromLatin1(
      QCryptographicHash::hash(storeTarget.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

// What the operator is told went wrong, by errno.
QString Cause(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("磁盘已满");
    case EROFS:
      return QStringLiteral("磁盘是只读的");
    case EACCES:
    case EPERM:
      return QStringLiteral("没有权限（文件夹不属于当前用户，或不可写）");
    case EIO:
      return QStringLiteral("磁盘读写出错");
    default:
      return QString::fromLocal8Bit(std::strerror(error));
  }
}

QByteArray FileText(const std::string& entryId, const std::string& reply) {
  const QJsonObject draft{{"format", QLatin1String(kFormat)},
                          {"version", kVersion},
                          {"entry", QString::fromStdString(entryId)},
                          {"reply", QString::fromStdString(reply)}};
  return QJsonDocument(draft).toJson(QJsonDocument::Compact);
}

// The reply a draft file of `entryId` holds; none when the file is not one
// this class writes.
std::optional<std::string> ReplyIn(const QByteArray& text, const std::string& entryId) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject draft = document.object();
  if (draft.size() != 4 || draft.value("format") != QLatin1String(kFormat) ||
      draft.value("version") != kVersion ||
      draft.value("entry") != QString::fromStdString(entryId) || !draft.value("reply").isString()) {
    return std::nullopt;
  }
  std::string reply = draft.value("reply").toString().toStdString();
  if (reply.size() > ReplyDrafts::kMaxDraftBytes) return std::nullopt;
  return reply;
}

int WriteAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  auto left = static_cast<std::size_t>(bytes.size());
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Renames `name` in `folder` to `aside` without replacing anything there.
int RenameNoReplace(int folder, const std::string& name, const std::string& aside) {
  if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  // A file system that cannot be asked not to replace: checked first.
  struct stat found {};
  if (::fstatat(folder, aside.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, name.c_str(), folder, aside.c_str()) == 0 ? 0 : errno;
}

}  // namespace

ReplyDrafts::ReplyDrafts(const QString& folder, const QString& storeTarget, const QString& workerNo,
                         QObject* parent)
    : QObject(parent),
      base_(QDir::cleanPath(QDir(folder).absolutePath())),
      baseName_(QFile::encodeName(QFileInfo(base_).fileName()).toStdString()),
      folderName_("drafts-" + StoreHash(storeTarget).toStdString() + "-" +
                  NamePart(workerNo.toStdString())),
      oldName_(QFile::encodeName(QString("drafts-%1-%2.json").arg(StoreHash(storeTarget), workerNo))
                   .toStdString()) {
  folder_ = QDir(base_).filePath(QString::fromStdString(folderName_));
  writeSoon_.setSingleShot(true);
  connect(&writeSoon_, &QTimer::timeout, this, &ReplyDrafts::Flush);
  Migrate();
  starting_ = false;
  if (!startLines_.empty()) {
    QTimer::singleShot(0, this, [this] {
      for (const auto& [trouble, line] : std::exchange(startLines_, {})) {
        if (trouble) {
          emit troubled(line);
        } else {
          emit notice(line);
        }
      }
    });
  }
}

ReplyDrafts::~ReplyDrafts() { Flush(); }

QString ReplyDrafts::DefaultFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath("drafts");
}

QString ReplyDrafts::FileOf(const std::string& entryId) const {
  const std::string name = EntryName(entryId);
  return name.empty() ? QString() : QDir(folder_).filePath(QString::fromStdString(name));
}

std::string ReplyDrafts::Draft(const std::string& entryId) {
  if (const auto own = pending_.find(entryId); own != pending_.end()) {
    return own->second.reply.value_or(std::string());
  }
  const std::string name = EntryName(entryId);
  if (name.empty()) return {};
  const int opened = OpenFolder(false);
  if (opened < 0) {
    if (opened != -ENOENT) {
      Tell(false,
           QStringLiteral("没能读取回复草稿“%1”：%2。").arg(FileOf(entryId), Cause(-opened)));
    }
    return {};
  }
  const Fd folder(opened);
  ino_t inode = 0;
  const std::optional<QByteArray> text =
      ReadFile(folder.get(), name, FileOf(entryId), kMaxFileBytes, &inode);
  if (!text) return {};
  std::optional<std::string> reply = ReplyIn(*text, entryId);
  if (!reply) {
    MoveAside(folder.get(), name, FileOf(entryId), QStringLiteral("已损坏（不是本程序写的草稿）"),
              inode);
    return {};
  }
  return std::move(*reply);
}

void ReplyDrafts::Keep(const std::string& entryId, const std::string& reply) {
  if (EntryName(entryId).empty()) return;
  if (reply.size() > kMaxDraftBytes) {
    if (!tooLong_) {
      tooLong_ = true;
      Tell(true,
           QStringLiteral("回复草稿超过 %1 字节，太长，不再保存；保存着的是它变长之前的样子。")
               .arg(kMaxDraftBytes));
    }
    return;
  }
  if (std::exchange(tooLong_, false) && !failing_) emit keptAgain(KeptAgainLine());
  const auto [own, first] = pending_.try_emplace(entryId);
  Pending& change = own->second;
  if (first) {
    change.sawFile = Exists(entryId);
  } else if (change.reply == reply) {
    return;
  } else if (!change.reply) {
    change.sawFile = false;  // typed anew after this seat's own drop: newer than it
  }
  change.reply = reply;
  change.migrated = false;
  Changed();
}

void ReplyDrafts::Drop(const std::string& entryId) {
  if (EntryName(entryId).empty()) return;
  pending_[entryId] = Pending{};
  const int error = Remove(entryId);
  if (error == 0) {
    pending_.erase(entryId);
    migrating_.erase(entryId);
  }
  Settled(error);
}

// Counted from the first change not yet written, so that typing on without
// a pause still writes every moment.
void ReplyDrafts::Changed() {
  if (!writeSoon_.isActive()) writeSoon_.start(failing_ ? kRetryDelayMs : kWriteDelayMs);
}

void ReplyDrafts::Flush() {
  writeSoon_.stop();
  int failure = 0;
  std::vector<std::string> changed;
  for (const auto& [entryId, change] : pending_) changed.push_back(entryId);
  // By id: a line told on the way may reach a slot that changes pending_.
  for (const std::string& entryId : changed) {
    const auto change = pending_.find(entryId);
    if (change == pending_.end()) continue;
    const Pending what = change->second;
    const int error = !what.reply ? Remove(entryId)
                                  : Write(entryId, *what.reply,
                                          what.migrated  ? Condition::OnlyIfAbsent
                                          : what.sawFile ? Condition::UnlessDropped
                                                         : Condition::Always);
    const auto after = pending_.find(entryId);
    if (error != 0) {
      failure = error;
    } else if (after != pending_.end() && after->second.reply == what.reply) {
      migrating_.erase(entryId);
      pending_.erase(after);
    }
  }
  Settled(failure);
}

// One line when drafts stop being kept, one when they are kept again; what
// is not written is tried again a while later.
void ReplyDrafts::Settled(int failure) {
  if (failure != 0) {
    if (!failing_) {
      failing_ = true;
      Tell(true, QStringLiteral("回复草稿没能保存到“%1”：%2。回复框里的内容还在，请尽快发送或复制"
                                "到别处；恢复后会自动补存。")
                     .arg(folder_, Cause(failure)));
    }
    Changed();
    return;
  }
  if (!pending_.empty()) return;  // a drop went through; the rest is written later
  if (std::exchange(failing_, false) && !tooLong_) emit keptAgain(KeptAgainLine());
  if (oldFile_ && migrating_.empty()) FinishMigration();
}

QString ReplyDrafts::KeptAgainLine() { return QStringLiteral("回复草稿又能正常保存了。"); }

void ReplyDrafts::Tell(bool trouble, const QString& line) {
  if (starting_) {
    startLines_.emplace_back(trouble, line);
  } else if (trouble) {
    emit troubled(line);
  } else {
    emit notice(line);
  }
}

bool ReplyDrafts::Exists(const std::string& entryId) {
  const int opened = OpenFolder(false);
  if (opened < 0) return false;
  const Fd folder(opened);
  struct stat found {};
  return ::fstatat(folder.get(), EntryName(entryId).c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
}

// The folder of all stores' drafts; its parent is made as any folder of the
// user's data is.
int ReplyDrafts::OpenBase(bool make) {
  const QString parentPath = QFileInfo(base_).path();
  if (make) QDir().mkpath(parentPath);
  const Fd parent(
      ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() < 0) return -errno;
  if (baseName_.empty()) return -EINVAL;
  return OpenOwnFolder(parent.get(), baseName_, base_, make);
}

int ReplyDrafts::OpenFolder(bool make) {
  const int base = OpenBase(make);
  if (base < 0) return base;
  const Fd opened(base);
  return OpenOwnFolder(opened.get(), folderName_, folder_, make);
}

// A symlink, or anything but a folder, where the folder goes is moved aside,
// never followed; a folder of someone else's is not used.
int ReplyDrafts::OpenOwnFolder(int parent, const std::string& name, const QString& path,
                               bool make) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      struct stat found {};
      if (error == ENOENT) {
        if (!make) return -ENOENT;
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return -errno;
        ::fsync(parent);
      } else if ((error == ELOOP || error == ENOTDIR) &&
                 ::fstatat(parent, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0) {
        MoveAside(parent, name, path,
                  S_ISLNK(found.st_mode) ? QStringLiteral("是一个符号链接，不是文件夹")
                                         : QStringLiteral("不是文件夹"),
                  found.st_ino);
        if (!make) return -ENOENT;
      } else {
        return -error;
      }
      continue;
    }
    Fd folder(fd);
    struct stat own {};
    if (::fstat(fd, &own) != 0) return -errno;
    if (own.st_uid != ::geteuid()) return -EPERM;
    // Tightened where the file system can; the files in it are 0600 anyway.
    if ((own.st_mode & 07777) != 0700) static_cast<void>(::fchmod(fd, 0700));
    return folder.Release();
  }
  return -ELOOP;
}

// None when there is no such file, when it is no regular file or over `cap`
// bytes (moved aside, unread) or cannot be read (the operator is told).
std::optional<QByteArray> ReplyDrafts::ReadFile(int folder, const std::string& name,
                                                const QString& path, std::size_t cap,
                                                ino_t* inode) {
  // Not blocking: a named pipe planted here would hold the window.
  const Fd file(
      ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat found {};
  if (file.get() < 0) {
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    if (::fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(found.st_mode)) {
      MoveAside(folder, name, path,
                S_ISLNK(found.st_mode) ? QStringLiteral("是一个符号链接")
                                       : QStringLiteral("不是普通文件"),
                found.st_ino);
    } else {
      Tell(false, QStringLiteral("没能读取回复草稿“%1”：%2。").arg(path, Cause(error)));
    }
    return std::nullopt;
  }
  if (::fstat(file.get(), &found) != 0) {
    Tell(false, QStringLiteral("没能读取回复草稿“%1”：%2。").arg(path, Cause(errno)));
    return std::nullopt;
  }
  *inode = found.st_ino;
  if (!S_ISREG(found.st_mode)) {
    MoveAside(folder, name, path, QStringLiteral("不是普通文件"), found.st_ino);
    return std::nullopt;
  }
  const auto size = static_cast<std::size_t>(found.st_size);
  if (size > cap) {
    MoveAside(folder, name, path, QStringLiteral("大于 %1 字节，没有读取").arg(cap), found.st_ino);
    return std::nullopt;
  }
  // One byte more than it said it has, to see that it did not grow.
  QByteArray text(static_cast<qsizetype>(size + 1), Qt::Uninitialized);
  std::size_t got = 0;
  while (got < size + 1) {
    const ssize_t n = ::read(file.get(), text.data() + got, size + 1 - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Tell(false, QStringLiteral("没能读取回复草稿“%1”：%2。").arg(path, Cause(errno)));
      return std::nullopt;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != size) {
    // Written in place while it was read: this class only ever renames.
    MoveAside(folder, name, path, QStringLiteral("已损坏（读取时正被改写）"), found.st_ino);
    return std::nullopt;
  }
  text.truncate(static_cast<qsizetype>(size));
  return text;
}

// Renamed to "<name>.damaged-<time>" in the same folder, if `name` is still
// the file `inode` that was found, with a line for the operator.
void ReplyDrafts::MoveAside(int folder, const std::string& name, const QString& path,
                            const QString& why, ino_t inode) {
  const FolderLock lock(folder);
  MoveAsideLocked(folder, name, path, why, inode);
}

void ReplyDrafts::MoveAsideLocked(int folder, const std::string& name, const QString& path,
                                  const QString& why, ino_t inode) {
  struct stat found {};
  if (::fstatat(folder, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 || found.st_ino != inode) {
    return;  // gone or replaced meanwhile, by another seat: not the one found
  }
  const std::string stamp =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
  std::string aside = name + ".damaged-" + stamp;
  int error = RenameNoReplace(folder, name, aside);
  for (int n = 2; error == EEXIST && n < 100; ++n) {
    aside = name + ".damaged-" + stamp + "-" + std::to_string(n);
    error = RenameNoReplace(folder, name, aside);
  }
  const QString asidePath = QFileInfo(path).dir().filePath(QFile::decodeName(aside.c_str()));
  if (error != 0) {
    Tell(false, QStringLiteral("回复草稿文件“%1”%2，没能改名留存（%3），没有用它，也没有改动它。")
                    .arg(path, why, Cause(error)));
    return;
  }
  ::fsync(folder);
  Tell(false, QStringLiteral("回复草稿文件“%1”%2，已改名为“%3”留存，没有用它；其余草稿照常保存。")
                  .arg(path, why, asidePath));
}

// To a new file of its own, flushed, then renamed over the entry's file
// under the folder's lock, after the check `condition` asks for; 0 also
// when the check says the draft is not to be written, else errno, the
// entry's file as it was.
int ReplyDrafts::Write(const std::string& entryId, const std::string& reply, Condition condition) {
  const std::string name = EntryName(entryId);
  const int opened = OpenFolder(true);
  if (opened < 0) return -opened;
  const Fd folder(opened);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    temporary = "." + name + "." + std::to_string(::getpid()) + "-" +
                std::to_string(QRandomGenerator::global()->generate()) + ".tmp";
    fd = ::openat(folder.get(), temporary.c_str(),
                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return errno;
  }
  if (fd < 0) return EEXIST;
  Fd file(fd);  // 0600, or less with a stricter umask
  int error = WriteAll(fd, FileText(entryId, reply));
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (const int closed = file.Close(); error == 0) error = closed;
  bool renamed = false;
  if (error == 0) {
    const FolderLock lock(folder.get());
    struct stat found {};
    const bool there = ::fstatat(folder.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there && errno != ENOENT) {
      error = errno;
    } else if ((condition == Condition::UnlessDropped && !there) ||
               (condition == Condition::OnlyIfAbsent && there)) {
      // Dropped by another seat since this change began, or (moving the
      // previous layout's drafts) a draft already kept here.
    } else {
      if (there && !S_ISREG(found.st_mode)) {
        MoveAsideLocked(folder.get(), name, FileOf(entryId),
                        S_ISLNK(found.st_mode) ? QStringLiteral("是一个符号链接")
                                               : QStringLiteral("不是普通文件"),
                        found.st_ino);
      }
      renamed = ::renameat(folder.get(), temporary.c_str(), folder.get(), name.c_str()) == 0;
      if (!renamed) error = errno;
    }
  }
  if (!renamed) {
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return error;
  }
  if (::fsync(folder.get()) != 0) return errno;
  if (!swept_) SweepTemporaries(folder.get());
  return 0;
}

// 0 also when there was none.
int ReplyDrafts::Remove(const std::string& entryId) {
  const std::string name = EntryName(entryId);
  const int opened = OpenFolder(false);
  if (opened == -ENOENT) return 0;
  if (opened < 0) return -opened;
  const Fd folder(opened);
  {
    const FolderLock lock(folder.get());
    if (::unlinkat(folder.get(), name.c_str(), 0) != 0) {
      const int error = errno;
      struct stat found {};
      if (error == ENOENT) return 0;
      if (error != EISDIR || ::fstatat(folder.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW)) {
        return error;
      }
      MoveAsideLocked(folder.get(), name, FileOf(entryId), QStringLiteral("不是普通文件"),
                      found.st_ino);
    }
  }
  return ::fsync(folder.get()) == 0 ? 0 : errno;
}

// Once a run, after a write went through: temporary files of seats killed
// while writing, long ago, go.
void ReplyDrafts::SweepTemporaries(int folder) {
  swept_ = true;
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* const names = listed < 0 ? nullptr : ::fdopendir(listed);
  if (names == nullptr) {
    if (listed >= 0) ::close(listed);
    return;
  }
  const std::time_t stale = std::time(nullptr) - kStaleTemporarySeconds;
  while (const dirent* entry = ::readdir(names)) {
    const std::string name = entry->d_name;
    struct stat found {};
    if (name.starts_with('.') && name.ends_with(".tmp") &&
        ::fstatat(listed, name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(found.st_mode) && found.st_mtime < stale) {
      ::unlinkat(listed, name.c_str(), 0);
    }
  }
  ::closedir(names);
}

// The previous layout's map, read once (at most kMaxOldFileBytes, or moved
// aside unread), each draft written where this seat's folder has none; the
// map goes once every one is written, and is moved aside instead when it
// held some that cannot be kept. Those not written yet (a full disk) wait in
// memory, offered by Draft, and are tried again.
void ReplyDrafts::Migrate() {
  if (oldName_.find('/') != std::string::npos) return;
  const int opened = OpenBase(false);
  if (opened < 0) return;
  const Fd base(opened);
  const QString oldPath = QDir(base_).filePath(QFile::decodeName(oldName_.c_str()));
  ino_t inode = 0;
  const std::optional<QByteArray> text =
      ReadFile(base.get(), oldName_, oldPath, kMaxOldFileBytes, &inode);
  if (!text) return;
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(*text, &error);
  if (error.error != QJsonParseError::NoError || !document.isObject()) {
    MoveAside(base.get(), oldName_, oldPath, QStringLiteral("已损坏（不是本程序写的草稿）"), inode);
    return;
  }
  const QJsonObject kept = document.object();
  int failure = 0;
  for (auto draft = kept.begin(); draft != kept.end(); ++draft) {
    const std::string entryId = draft.key().toStdString();
    const std::string reply = draft.value().toString().toStdString();
    if (!draft.value().isString() || EntryName(entryId).empty() || reply.size() > kMaxDraftBytes) {
      oldLeftovers_ = true;
      continue;
    }
    if (reply.empty()) continue;
    if (const int written = Write(entryId, reply, Condition::OnlyIfAbsent); written != 0) {
      failure = written;
      pending_[entryId] = Pending{reply, false, true};
      migrating_.insert(entryId);
    }
  }
  oldFile_ = inode;
  if (failure == 0) {
    FinishMigration();
    return;
  }
  failing_ = true;
  Tell(true, QStringLiteral("旧版本保存的回复草稿“%1”有 %2 条没能转存（%3）；原文件保留不动，"
                            "稍后自动再试。")
                 .arg(oldPath)
                 .arg(migrating_.size())
                 .arg(Cause(failure)));
  Changed();
}

void ReplyDrafts::FinishMigration() {
  const ino_t inode = *std::exchange(oldFile_, std::nullopt);
  const int opened = OpenBase(false);
  if (opened < 0) return;
  const Fd base(opened);
  const QString oldPath = QDir(base_).filePath(QFile::decodeName(oldName_.c_str()));
  if (oldLeftovers_) {
    MoveAside(base.get(), oldName_, oldPath,
              QStringLiteral("中有无法转存的草稿（太长，或条目编号不可用）"), inode);
    return;
  }
  {
    const FolderLock lock(base.get());
    struct stat found {};
    if (::fstatat(base.get(), oldName_.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0 ||
        found.st_ino != inode || ::unlinkat(base.get(), oldName_.c_str(), 0) != 0) {
      return;
    }
  }
  ::fsync(base.get());
}

}  // namespace workstation
