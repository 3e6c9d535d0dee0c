#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <string>

#include "platform/ui/Handles.h"
#include "tests/support/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "workstation/MainWindow.h"
#include "workstation/ReplyDrafts.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

namespace {

using workstation::ReplyDrafts;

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
  EXPECT_FALSE(QFile::exists(drafts.FilePath())) << "not per key";
  QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(drafts.FilePath()), 5000);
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

  const ReplyDrafts left(QString::fromStdString(folder), "store", "8001");
  QFile file(left.FilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "nothing was written while it typed";
  EXPECT_TRUE(QJsonDocument::fromJson(file.readAll()).isObject()) << "a file cut short";
  const std::string draft = left.Draft("101");
  ASSERT_EQ(draft.rfind("回复草稿 ", 0), 0u) << draft;
  const int kept = std::stoi(draft.substr(std::string("回复草稿 ").size()));
  EXPECT_GE(kept, 1);
  EXPECT_LE(kept, typed + 1);
  // No temporary file of an unfinished write is taken for the drafts.
  EXPECT_EQ(QDir(QString::fromStdString(folder)).entryList({"*.json"}, QDir::Files).size(), 1);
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
  const QString name = QCoreApplication::applicationName();
  const QByteArray savedData = qgetenv("XDG_DATA_HOME");
  QCoreApplication::setApplicationName(QStringLiteral("workstation"));
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(data));
  std::string shown;
  {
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
  QCoreApplication::setApplicationName(name);
  if (savedData.isNull()) {
    qunsetenv("XDG_DATA_HOME");
  } else {
    qputenv("XDG_DATA_HOME", savedData);
  }
  // The greeting, then the x's typed before the last moment.
  const std::size_t xs = shown.size() - shown.find_last_not_of('x') - 1;
  EXPECT_GE(xs, 1u) << shown;
  EXPECT_LE(xs, static_cast<std::size_t>(typed) + 1) << shown;
  EXPECT_EQ(shown.rfind("尊敬的【", 0), 0u) << shown;
}
#endif

}  // namespace
