#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <string>

#include "tests/support/TempDir.h"
#include "workstation/ReplyDrafts.h"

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
TEST(ReplyDrafts, AWorkstationKilledWhileTypingLeavesAWholeFileWithTheDraft) {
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

}  // namespace
