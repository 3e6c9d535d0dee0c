#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/Handles.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "workstation/MainWindow.h"
#include "workstation/ReplyDrafts.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

namespace {

namespace fs = std::filesystem;
using workstation::ReplyDrafts;

QString Text(const fs::path& path) { return QString::fromStdString(path.string()); }

std::string ReadBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<none>");
}

void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
            static_cast<qint64>(bytes.size()));
}

mode_t ModeOf(const QString& path) {
  struct stat found {};
  return ::lstat(QFile::encodeName(path).constData(), &found) == 0 ? found.st_mode : 0;
}

// What was moved aside from `path`: "<name>.damaged-<time>" beside it.
QStringList AsideOf(const QString& path) {
  const QFileInfo info(path);
  QStringList found = QDir(info.path())
                          .entryList({info.fileName() + ".damaged-*"},
                                     QDir::AllEntries | QDir::Hidden | QDir::System);
  for (QString& name : found) name = QDir(info.path()).filePath(name);
  return found;
}

// The previous version's file of a store's and worker's drafts.
QString OldFile(const QString& folder, const QString& store, const QString& worker) {
  const QByteArray hash =
      QCryptographicHash::hash(store.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  return QDir(folder).filePath(QStringLiteral("drafts-%1-%2.json").arg(hash, worker));
}

TEST(ReplyDrafts, KeptPerStoreAndWorkerAndReadBackByTheNextStart) {
  test_support::TempDir dir;
  const QString folder = QString::fromStdString(dir.Path().string());
  {
    ReplyDrafts drafts(folder, "/data/a.sqlite", "8001");
    drafts.Keep("101", "第一条");
    drafts.Keep("102", "第二条");
    drafts.Drop("102");
    ReplyDrafts other(folder, "/data/a.sqlite", "8002");
    other.Keep("101", "别人的");
    ReplyDrafts otherStore(folder, "/data/b.sqlite", "8001");
    otherStore.Keep("101", "另一个库的");
  }  // gone without waiting: what changed is written on the way out
  ReplyDrafts again(folder, "/data/a.sqlite", "8001");
  EXPECT_EQ(again.Draft("101"), "第一条");
  EXPECT_EQ(again.Draft("102"), "");
  EXPECT_EQ(ReplyDrafts(folder, "/data/a.sqlite", "8002").Draft("101"), "别人的");
  EXPECT_EQ(ReplyDrafts(folder, "/data/b.sqlite", "8001").Draft("101"), "另一个库的");
  EXPECT_EQ(ReplyDrafts(folder, "/data/c.sqlite", "8001").Draft("101"), "");
}

TEST(ReplyDrafts, WrittenAMomentAfterAChangeWithoutWaitingForTheEnd) {
  test_support::TempDir dir;
  const QString folder = QString::fromStdString(dir.Path().string());
  ReplyDrafts drafts(folder, "store", "8001");
  drafts.Keep("7", "正在输入");
  EXPECT_FALSE(QFile::exists(drafts.FileOf("7"))) << "not per key";
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(drafts.FileOf("7")), 5000);
  EXPECT_EQ(ReplyDrafts(folder, "store", "8001").Draft("7"), "正在输入");
}

// The typist is killed with SIGKILL while it types: the file it leaves is
// whole and holds one of the texts it typed.
TEST(ReplyDrafts, ADraftFileKilledWhileTypingIsWholeAndHoldsTheDraft) {
  test_support::TempDir dir;
  const std::string folder = dir.Path().string();
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    execl(DRAFT_TYPIST, DRAFT_TYPIST, folder.c_str(), "store", "8001", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  // Long enough for several writes: a few hundred keys at 10 ms each.
  int typed = 0;
  std::string pending;
  char buffer[256];
  while (typed < 100) {
    const ssize_t n = read(output[0], buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
         pending.erase(0, end + 1)) {
      typed = std::stoi(pending.substr(0, end));
    }
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(output[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "it stopped on its own";
  ASSERT_GE(typed, 100);

  ReplyDrafts left(QString::fromStdString(folder), "store", "8001");
  QFile file(left.FileOf("101"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "nothing was written while it typed";
  EXPECT_TRUE(QJsonDocument::fromJson(file.readAll()).isObject()) << "a file cut short";
  const std::string draft = left.Draft("101");
  ASSERT_EQ(draft.rfind("回复草稿 ", 0), 0u) << draft;
  const int kept = std::stoi(draft.substr(std::string("回复草稿 ").size()));
  EXPECT_GE(kept, 1);
  EXPECT_LE(kept, typed + 1);
  // No temporary file of an unfinished write is taken for the drafts.
  EXPECT_EQ(QDir(left.Folder()).entryList({"*.json"}, QDir::Files).size(), 1);
}

// Runs the draft typist with `arguments` to its end: its exit code (-1 when
// it did not exit) and what it said. Forked as the tests above fork it, not
// through QProcess, whose child ThreadSanitizer cannot follow.
struct SeatRun {
  int exitCode = -1;
  QStringList lines;
};
SeatRun RunSeat(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(DRAFT_TYPIST)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  int output[2];
  if (pipe(output) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    execv(DRAFT_TYPIST, argv.data());
    _exit(127);
  }
  close(output[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) {
    said.append(buffer, static_cast<std::size_t>(n));
  }
  close(output[0]);
  SeatRun run;
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.lines = QString::fromStdString(said).split('\n', Qt::SkipEmptyParts);
  return run;
}

// One seat in a process of its own whose drafts folder is a small tmpfs: an
// old draft, the disk filled, a longer draft that does not fit.
TEST(ReplyDrafts, ADraftLargerThanTheFreeSpaceFailsSaysSoAndLeavesTheOldOne) {
  test_support::TempDir dir;
  const fs::path folder = dir.Path() / "disk";
  fs::create_directory(folder);
  const SeatRun run = RunSeat({folder.string(),
                               "store",
                               "8001",
                               "small-disk:262144",
                               "keep:101:旧的草稿",
                               "flush",
                               "file:101",
                               "fill",
                               "keep:101:x12000",
                               "flush",
                               "keep:101:x12001",
                               "flush",
                               "file:101",
                               "names",
                               "draft:101",
                               "reopen",
                               "draft:101",
                               "keep:101:x12002",
                               "flush",
                               "unfill",
                               "flush",
                               "reopen",
                               "draft:101"});
  const QStringList& lines = run.lines;
  ASSERT_EQ(run.exitCode, 0) << run.lines.join('\n').toStdString();
  ASSERT_EQ(lines.size(), 9) << run.lines.join('\n').toStdString();
  EXPECT_TRUE(lines[0].startsWith("file 101 ")) << lines[0].toStdString();
  // Said once for the episode, whatever was typed meanwhile.
  EXPECT_TRUE(lines[1].startsWith("troubled 回复草稿没能保存到")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("磁盘已满")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], lines[0]) << "the old draft's file changed";
  EXPECT_EQ(lines[3], "names 101.json") << "a temporary file was left";
  EXPECT_EQ(lines[4], "draft 101 x12001") << "what was typed stays offered";
  EXPECT_EQ(lines[5], "draft 101 旧的草稿") << "the next start";
  EXPECT_TRUE(lines[6].startsWith("troubled ")) << lines[6].toStdString();
  // Room again: what waited is written, and the operator told.
  EXPECT_TRUE(lines[7].startsWith("kept-again ")) << lines[7].toStdString();
  EXPECT_EQ(lines[8], "draft 101 x12002");
}

// Two seats of one worker on one store: each writes only the entries it
// changes; of one entry the last saved wins, and each seat reads the entry's
// file when the dialog opens.
TEST(ReplyDrafts, TwoSeatsOfOneWorkerKeepBothTheirDraftsAndTheLastSavedWins) {
  test_support::TempDir dir;
  const QString folder = Text(dir.Path());
  ReplyDrafts first(folder, "store", "8001");
  ReplyDrafts second(folder, "store", "8001");
  first.Keep("1", "第一席的");
  second.Keep("2", "第二席的");
  first.Flush();
  second.Flush();
  first.Keep("3", "先存的");
  first.Flush();
  second.Keep("3", "后存的");
  second.Flush();
  for (ReplyDrafts* seat : {&first, &second}) {
    EXPECT_EQ(seat->Draft("1"), "第一席的");
    EXPECT_EQ(seat->Draft("2"), "第二席的");
    EXPECT_EQ(seat->Draft("3"), "后存的");
  }
  EXPECT_EQ(ReplyDrafts(folder, "store", "8001").Draft("1"), "第一席的");
}

// A reply sent at one seat is not brought back by what the other seat typed
// before the send and wrote after it; what it types after the send is kept.
TEST(ReplyDrafts, ADraftDroppedAtOneSeatIsNotBroughtBackByTheOther) {
  test_support::TempDir dir;
  const QString folder = Text(dir.Path());
  ReplyDrafts first(folder, "store", "8001");
  ReplyDrafts second(folder, "store", "8001");
  first.Keep("4", "草稿");
  first.Flush();
  EXPECT_EQ(second.Draft("4"), "草稿");  // its dialog opens on the entry
  second.Keep("4", "草稿，再改");        // not written yet...
  first.Drop("4");                       // ...when the first seat sends
  second.Flush();
  EXPECT_FALSE(QFile::exists(first.FileOf("4")));
  EXPECT_EQ(ReplyDrafts(folder, "store", "8001").Draft("4"), "");
  second.Keep("4", "发送之后又写的");
  second.Flush();
  EXPECT_EQ(first.Draft("4"), "发送之后又写的");
}

// Files the drafts did not write where a draft goes: each is renamed aside
// untouched, the operator told, and the other drafts go on.
TEST(ReplyDrafts, ADamagedDraftFileIsMovedAsideWithAMessageAndTheRestKeepWorking) {
  test_support::TempDir dir;
  const QString folder = Text(dir.Path());
  ReplyDrafts drafts(folder, "store", "8001");
  drafts.Keep("5", "好好的");
  drafts.Keep("9", "另一条的");
  drafts.Flush();
  const std::string otherEntrys = ReadBytes(drafts.FileOf("9"));
  const std::string damaged[] = {
      std::string("{\"format\":\"useridea-reply-draft\",\"ver\0\x01", 24), otherEntrys,
      R"({"format":"useridea-reply-draft","version":1,"entry":"3","reply":"多了","more":1})",
      R"({"3":"旧版本的图"})"};
  QSignalSpy notices(&drafts, &ReplyDrafts::notice);
  for (const std::string& bytes : damaged) {
    SCOPED_TRACE(bytes);
    const QString path = drafts.FileOf("3");
    WriteBytes(path, bytes);
    EXPECT_EQ(drafts.Draft("3"), "");
    EXPECT_FALSE(QFile::exists(path));
    const QStringList aside = AsideOf(path);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(ReadBytes(aside[0]), bytes);
    ASSERT_EQ(notices.size(), 1);
    const QString line = notices.takeFirst().at(0).toString();
    EXPECT_TRUE(line.contains(path) && line.contains(aside[0])) << line.toStdString();
    EXPECT_TRUE(line.contains("已损坏")) << line.toStdString();
    QFile::remove(aside[0]);
  }
  EXPECT_EQ(drafts.Draft("5"), "好好的");
  drafts.Keep("3", "重新写的");
  drafts.Flush();
  EXPECT_EQ(ReplyDrafts(folder, "store", "8001").Draft("3"), "重新写的");
}

// A symlink planted where a draft or the drafts' folder goes is never
// followed: its target stays as it was, the link is moved aside.
TEST(ReplyDrafts, ASymlinkWhereADraftOrTheFolderGoesIsNotFollowed) {
  test_support::TempDir dir;
  const QString folder = Text(dir.Path() / "drafts");
  const QString target = Text(dir.Path() / "target.txt");
  WriteBytes(target, "别人的文件");
  ReplyDrafts drafts(folder, "store", "8001");
  drafts.Keep("1", "先有的");
  drafts.Flush();
  for (const char* entry : {"2", "3"}) {
    ASSERT_TRUE(QFile::link(target, drafts.FileOf(entry)));
  }
  QSignalSpy notices(&drafts, &ReplyDrafts::notice);
  EXPECT_EQ(drafts.Draft("2"), "");
  drafts.Keep("3", "写到这里");
  drafts.Flush();
  EXPECT_EQ(ReadBytes(target), "别人的文件");
  ASSERT_EQ(notices.size(), 2);
  for (const QList<QVariant>& told : notices) {
    EXPECT_TRUE(told.at(0).toString().contains("符号链接")) << told.at(0).toString().toStdString();
  }
  for (const char* entry : {"2", "3"}) {
    SCOPED_TRACE(entry);
    const QStringList aside = AsideOf(drafts.FileOf(entry));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(aside[0]).symLinkTarget(), target);
  }
  EXPECT_FALSE(QFile::exists(drafts.FileOf("2")));
  EXPECT_TRUE(S_ISREG(ModeOf(drafts.FileOf("3"))));
  EXPECT_EQ(ReplyDrafts(folder, "store", "8001").Draft("3"), "写到这里");

  // The folder of another store's drafts a link to a folder elsewhere.
  const QString elsewhere = Text(dir.Path() / "elsewhere");
  ASSERT_TRUE(QDir().mkdir(elsewhere));
  ReplyDrafts other(folder, "other store", "8001");
  ASSERT_TRUE(QFile::link(elsewhere, other.Folder()));
  other.Keep("1", "另一个库的");
  other.Flush();
  EXPECT_TRUE(QDir(elsewhere).isEmpty());
  EXPECT_EQ(ModeOf(other.Folder()), S_IFDIR | 0700);
  ASSERT_EQ(AsideOf(other.Folder()).size(), 1);
  EXPECT_EQ(ReplyDrafts(folder, "other store", "8001").Draft("1"), "另一个库的");
}

// Over the cap a draft is not kept and a file is not read: a file that would
// hold a draft if it were, padded past the cap, is moved aside whole.
TEST(ReplyDrafts, OverTheCapADraftIsRefusedAndAFileIsMovedAsideUnread) {
  test_support::TempDir dir;
  const QString folder = Text(dir.Path());
  ReplyDrafts drafts(folder, "store", "8001");
  EXPECT_GE(ReplyDrafts::kMaxDraftBytes, server::kMaxReplyChars * 4 * 4);
  QSignalSpy troubled(&drafts, &ReplyDrafts::troubled);
  QSignalSpy keptAgain(&drafts, &ReplyDrafts::keptAgain);
  const std::string longest(ReplyDrafts::kMaxDraftBytes, 'x');
  drafts.Keep("1", longest);
  drafts.Keep("1", longest + "y");
  drafts.Keep("1", longest + "yy");
  ASSERT_EQ(troubled.size(), 1);
  EXPECT_TRUE(troubled.at(0).at(0).toString().contains("太长"));
  drafts.Flush();
  EXPECT_EQ(ReplyDrafts(folder, "store", "8001").Draft("1"), longest);
  drafts.Keep("1", "短了");
  EXPECT_EQ(keptAgain.size(), 1);

  const QString path = drafts.FileOf("2");
  std::string padded =
      R"({"format":"useridea-reply-draft","version":1,"entry":"2","reply":"读了才有"})";
  padded.resize(ReplyDrafts::kMaxFileBytes + 1, ' ');
  WriteBytes(path, padded);
  EXPECT_EQ(drafts.Draft("2"), "");
  ASSERT_EQ(AsideOf(path).size(), 1);
  EXPECT_EQ(QFileInfo(AsideOf(path)[0]).size(), static_cast<qint64>(padded.size()));

  // The previous version's file, far over its cap, is not read at start.
  const QString old = OldFile(folder, "store", "8002");
  {
    QFile file(old);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"1":"读了才有"})");
    ASSERT_TRUE(file.resize(qint64{200} << 20));
  }
  ReplyDrafts big(folder, "store", "8002");
  EXPECT_EQ(big.Draft("1"), "");
  ASSERT_EQ(AsideOf(old).size(), 1);
  EXPECT_EQ(QFileInfo(AsideOf(old)[0]).size(), qint64{200} << 20);
}

// Whatever the umask, and a folder left loose by the previous version.
TEST(ReplyDrafts, FilesAre0600InFoldersOf0700AndALooseFolderIsTightened) {
  test_support::TempDir dir;
  const QString folder = Text(dir.Path() / "drafts");
  const mode_t umasked = ::umask(0);
  ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0777), 0);
  {
    ReplyDrafts drafts(folder, "store", "8001");
    drafts.Keep("1", "草稿");
    drafts.Flush();
    EXPECT_EQ(ModeOf(drafts.FileOf("1")), S_IFREG | 0600);
    EXPECT_EQ(ModeOf(drafts.Folder()), S_IFDIR | 0700);
    EXPECT_EQ(ModeOf(folder), S_IFDIR | 0700);
    ASSERT_EQ(::chmod(QFile::encodeName(drafts.Folder()).constData(), 0755), 0);
    drafts.Keep("2", "草稿");
    drafts.Flush();
    EXPECT_EQ(ModeOf(drafts.Folder()), S_IFDIR | 0700);
  }
  ::umask(umasked);
}

// The previous version's single file of a store's and worker's drafts: each
// draft into its own file, unless one is kept there already; the file goes
// once they are written. A damaged one is moved aside.
TEST(ReplyDrafts, TheSingleFileOfThePreviousVersionIsMovedIntoOneFilePerEntry) {
  test_support::TempDir dir;
  const QString folder = Text(dir.Path());
  ReplyDrafts(folder, "store", "8001").Keep("102", "本版本写的");
  const QString old = OldFile(folder, "store", "8001");
  WriteBytes(old, R"({"101":"第一条","102":"第二条","103":""})");
  {
    ReplyDrafts drafts(folder, "store", "8001");
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_TRUE(QFile::exists(drafts.FileOf("101")));
    EXPECT_FALSE(QFile::exists(drafts.FileOf("103")));
    EXPECT_EQ(drafts.Draft("101"), "第一条");
    EXPECT_EQ(drafts.Draft("102"), "本版本写的");
  }
  EXPECT_EQ(ReplyDrafts(folder, "store", "8001").Draft("101"), "第一条");

  const std::string damaged = R"({"104":"没写完)";
  WriteBytes(old, damaged);
  ReplyDrafts drafts(folder, "store", "8001");
  QSignalSpy notices(&drafts, &ReplyDrafts::notice);
  ASSERT_TRUE(notices.wait(1000));
  EXPECT_TRUE(notices.at(0).at(0).toString().contains(old));
  ASSERT_EQ(AsideOf(old).size(), 1);
  EXPECT_EQ(ReadBytes(AsideOf(old)[0]), damaged);
  EXPECT_EQ(drafts.Draft("101"), "第一条");
}

// The workstation under the name and data directory it runs with.
class AsWorkstation {
 public:
  explicit AsWorkstation(const std::string& data)
      : name_(QCoreApplication::applicationName()), data_(qgetenv("XDG_DATA_HOME")) {
    QCoreApplication::setApplicationName(QStringLiteral("workstation"));
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data));
  }
  ~AsWorkstation() {
    QCoreApplication::setApplicationName(name_);
    if (data_.isNull()) {
      qunsetenv("XDG_DATA_HOME");
    } else {
      qputenv("XDG_DATA_HOME", data_);
    }
  }
  AsWorkstation(const AsWorkstation&) = delete;
  AsWorkstation& operator=(const AsWorkstation&) = delete;

 private:
  QString name_;
  QByteArray data_;
};

// A draft the workstation cannot keep (a file where its data folder goes,
// which stops root as well) is said in the main window's status bar, in a
// line that stays.
TEST(ReplyDrafts, TheWorkstationSaysInItsStatusBarThatDraftsAreNotKept) {
  test_support::TempDir dir;
  const std::string data = (dir.Path() / "data").string();
  fs::create_directory(data);
  WriteBytes(Text(fs::path(data) / "workstation"), "not a folder");
  const AsWorkstation as(data);
  workstation::Options options;
  options.databasePath = Text(dir.Path() / "desk.sqlite");
  workstation::Workstation host(options, QStringLiteral("/nonexistent/UserIdea.so"));
  auto* line = host.Window().findChild<QLabel*>(QStringLiteral("draftTrouble"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->isHidden());
  host.Session().KeepReplyDraft("101", "写了一半");
  QTRY_VERIFY_WITH_TIMEOUT(!line->isHidden(), 5000);
  EXPECT_TRUE(line->text().startsWith("回复草稿没能保存到")) << line->text().toStdString();
  EXPECT_EQ(line->parentWidget(), host.Window().statusBar());
  EXPECT_EQ(host.Session().ReplyDraft("101"), "写了一半");
}

#ifdef WORKSTATION_TYPIST
// Reads the numbers a child writes, one a line, until it has said `count`.
int ReadCount(int fd, int count) {
  int said = 0;
  std::string pending;
  char buffer[256];
  while (said < count) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;
         pending.erase(0, end + 1)) {
      said = std::stoi(pending.substr(0, end));
    }
  }
  return said;
}

// The real workstation, its reply dialog open and typed into, killed with
// SIGKILL: the next start on the same store offers what was typed.
TEST(ReplyDrafts, TheNextStartAfterAKilledWorkstationOffersTheTypedReply) {
  test_support::TempDir dir;
  const std::string data = (dir.Path() / "data").string();
  const std::string store = (dir.Path() / "desk.sqlite").string();
  int output[2];
  ASSERT_EQ(pipe(output), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    close(output[1]);
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    execl(WORKSTATION_TYPIST, WORKSTATION_TYPIST, store.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(output[1]);
  const int typed = ReadCount(output[0], 60);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  close(output[0]);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "it stopped on its own";
  ASSERT_GE(typed, 60);

  // The next start, as the workstation: its name and data directory.
  std::string shown;
  {
    const AsWorkstation as(data);
    workstation::Options options;
    options.databasePath = QString::fromStdString(store);
    workstation::Workstation host(options, QStringLiteral(USERIDEA_MODULE));
    host.Session().SetAnswerer([](workstation::OperatorDialog, const QString&) { return true; });
    host.Window().show();
    const workstation::ShowResult opened = host.Window().OpenUserIdea();
    QWidget* form = vcl::FindControl(opened.window);
    ASSERT_NE(form, nullptr);
    testing_host::OnNextModal([&](QDialog* dialog) {
      shown = dialog->findChild<QPlainTextEdit*>("teDbMemAnsw")->toPlainText().toStdString();
      dialog->reject();
    });
    form->findChild<QPushButton*>("teBtnAnsw")->click();
  }
  // The greeting, then the x's typed before the last moment.
  const std::size_t xs = shown.size() - shown.find_last_not_of('x') - 1;
  EXPECT_GE(xs, 1u) << shown;
  EXPECT_LE(xs, static_cast<std::size_t>(typed) + 1) << shown;
  EXPECT_EQ(shown.rfind("尊敬的【", 0), 0u) << shown;
}
#endif

}  // namespace
