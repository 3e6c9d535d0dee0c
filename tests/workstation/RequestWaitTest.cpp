// A request of the workstation's session that waits on the store: here a
// SQLite file another program holds the write lock of. The window goes on
// meanwhile, input is held back, the wait shows after a moment and 取消
// ends it with nothing changed; a request that ends in time shows nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/HostSession.h"
#include "platform/data/Errors.h"
#include "protocol/RequestProtocol.h"
#include "server/SessionThread.h"
#include "server/sqlite/SqliteStore.h"
#include "tests/support/FeedbackRequests.h"
#include "tests/support/TempDir.h"
#include "tests/support/WaitProbe.h"
#include "workstation/ServerSession.h"

namespace workstation {
namespace {

using namespace std::chrono_literals;
using testing_host::WaitProbe;

// Another program's connection to the same file.
struct Database {
  sqlite3* db = nullptr;
  explicit Database(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  }
  ~Database() { sqlite3_close(db); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  void Run(const char* sql) const {
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  }
};

class SqliteRequestWait : public ::testing::Test {
 protected:
  void SetUp() override {
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    seed.operators = {{"8001", "甲", "01", ""}};
    seed.subscribers = {{"13800000001", "01"}};
    for (std::int64_t id = 1; id <= 2; ++id) {
      seed.entries.push_back({id, vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), "13800000001",
                              "小鱼", "问", std::nullopt, std::nullopt, std::nullopt,
                              std::nullopt});
    }
    seat_ = std::make_unique<server::SessionThread>(
        [&](server::StoreThread&) {
          auto store = server::SqliteStore::Open(path_);
          store->Seed(seed);
          return store;
        },
        std::string("8001"));
    session_ = std::make_unique<ServerSession>(*seat_);
    session_->OpenByServerFlag(std::string(protocol::kQueryFlag),
                               feedback_requests::QueryAll("8001"), 1, -1);
  }

  // The entry as the file holds it, read through a connection of the test's.
  std::optional<server::StoredEntry> Stored(std::int64_t id) const {
    return server::SqliteStore::Open(path_)->FindEntry(id);
  }

  void Reply(std::int64_t id) {
    session_->UpdateByServerFlag(std::string(protocol::kUpdateFlag),
                                 feedback_requests::Reply("您好", "01", "8001", id));
  }

  test_support::TempDir dir_;
  std::string path_ = (dir_.Path() / "store.sqlite").string();
  std::unique_ptr<server::SessionThread> seat_;
  std::unique_ptr<ServerSession> session_;
};

TEST_F(SqliteRequestWait, AWaitShowsAfterAMomentAndCancelEndsItWithNothingChanged) {
  const Database other(path_);
  other.Run("BEGIN IMMEDIATE");  // holds the write lock; the store waits up to 5 s
  // It lets go well after 取消: a cancel that did not end the wait would
  // see the reply go through.
  bool released = false;
  QObject::connect(&session_->Wait(), &RequestWait::waitShown, [&other, &released] {
    QTimer::singleShot(2000, [&other, &released] {
      other.Run("ROLLBACK");
      released = true;
    });
  });

  WaitProbe probe(*session_, 200ms);
  const int paintsBefore = probe.Paints();
  try {
    Reply(1);
    ADD_FAILURE() << "the reply went through a held write lock";
  } catch (const vcl::Exception& error) {
    EXPECT_EQ(std::string(error.what()), "操作已取消，本次操作没有完成。");
  }
  EXPECT_EQ(probe.Shown(), 1);
  EXPECT_EQ(probe.DialogText(), QStringLiteral("正在等待数据库…"));
  EXPECT_EQ(probe.CancellingText(), QStringLiteral("正在取消…"));
  // The GUI thread went on all the while: before the dialog and after it.
  EXPECT_GT(probe.TicksWhenShown(), 0);
  EXPECT_GT(probe.Ticks(), probe.TicksWhenShown());
  EXPECT_GT(probe.PaintsWhenShown(), paintsBefore);
  EXPECT_GT(probe.Paints(), probe.PaintsWhenShown());
  // No second request started meanwhile, by input or otherwise.
  EXPECT_EQ(probe.Clicks(), 0);
  EXPECT_EQ(probe.SecondRequest(), "上一个数据库请求还没有完成，请等它完成后再试。");
  const std::optional<server::StoredEntry> entry = Stored(1);
  ASSERT_TRUE(entry);
  EXPECT_FALSE(entry->answ);
  EXPECT_EQ(entry->version, 1);

  // Once the lock is gone, the same reply goes through without a wait.
  ASSERT_TRUE(QTest::qWaitFor([&released] { return released; }, 5000));
  Reply(1);
  EXPECT_EQ(probe.Shown(), 1) << "a request that ends in time shows no dialog";
  EXPECT_EQ(Stored(1)->answ, "您好");
  EXPECT_EQ(Stored(1)->version, 2);
  EXPECT_EQ(probe.Clicks(), 0);
}

TEST_F(SqliteRequestWait, AWaitThatEndsByItselfClosesItsDialogAndGivesTheAnswer) {
  const Database other(path_);
  other.Run("BEGIN IMMEDIATE");
  WaitProbe probe(*session_, std::nullopt);
  // The other program lets go while the dialog shows.
  QObject::connect(&session_->Wait(), &RequestWait::waitShown,
                   [&other] { QTimer::singleShot(200, [&other] { other.Run("ROLLBACK"); }); });
  Reply(2);
  EXPECT_EQ(probe.Shown(), 1);
  EXPECT_EQ(Stored(2)->answ, "您好");
  EXPECT_EQ(probe.Clicks(), 0);
  for (QWidget* window : QApplication::topLevelWidgets()) {
    EXPECT_NE(window->objectName(), QStringLiteral("waitDialog")) << "the dialog is gone";
  }
}

// What arrives while a request waits reaches the store only after it: the
// change poll's timer (another program commits meanwhile), a timer that
// starts a second request and a queued call that posts to the store. Every
// statement runs on the store's thread, none of them between the request's
// BEGIN and COMMIT, and the window hears of the change once the request is
// over.
TEST_F(SqliteRequestWait, WhatArrivesDuringARequestReachesTheStoreOnlyAfterIt) {
  struct Traced {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::thread::id>> statements;
  } traced;
  const auto trace = [](unsigned, void* context, void*, void* sql) {
    auto& into = *static_cast<Traced*>(context);
    const std::lock_guard<std::mutex> lock(into.mutex);
    into.statements.emplace_back(static_cast<const char*>(sql), std::this_thread::get_id());
    return 0;
  };
  const auto traceStore = [this](auto callback, Traced* context) {
    seat_->Run([&](server::FeedbackServer&, server::Store& store) {
      sqlite3_trace_v2(dynamic_cast<server::SqliteStore&>(store).Handle(), SQLITE_TRACE_STMT,
                       callback, context);
    });
  };
  struct Listener final : zeb::StoreListener {
    RequestWait* wait = nullptr;
    int told = 0, toldDuringRequest = 0;
    void StoreChanged() override {
      ++told;
      if (wait->Running()) ++toldDuringRequest;
    }
  } listener;
  listener.wait = &session_->Wait();
  session_->WatchStore(&listener);

  const Database other(path_);
  other.Run("BEGIN IMMEDIATE");
  other.Run("UPDATE user_idea SET nickname = '大鱼' WHERE id = 2");
  traceStore(+trace, &traced);
  std::string secondRequest;
  QTimer::singleShot(300, [&] {
    try {
      session_->OpenByServerFlag(std::string(protocol::kQueryFlag),
                                 feedback_requests::QueryAll("8001"), 1, -1);
    } catch (const vcl::Exception& error) {
      secondRequest = error.what();
    }
  });
  QTimer::singleShot(400, [this] {
    QMetaObject::invokeMethod(
        session_.get(), [this] { session_->ForgetList(); }, Qt::QueuedConnection);
  });
  QTimer::singleShot(900, [&other] { other.Run("COMMIT"); });
  Reply(1);
  EXPECT_EQ(secondRequest, "上一个数据库请求还没有完成，请等它完成后再试。");
  ASSERT_TRUE(QTest::qWaitFor([&listener] { return listener.told > 0; }, 5000));
  EXPECT_EQ(listener.toldDuringRequest, 0);
  traceStore(nullptr, nullptr);

  const std::lock_guard<std::mutex> lock(traced.mutex);
  const auto& statements = traced.statements;
  const auto at = [&statements](std::string_view start, std::size_t from) {
    for (std::size_t i = from; i < statements.size(); ++i) {
      if (statements[i].first.starts_with(start)) return i;
    }
    return statements.size();
  };
  const std::size_t begin = at("BEGIN IMMEDIATE", 0);
  const std::size_t commit = at("COMMIT", begin);
  ASSERT_LT(commit, statements.size()) << "the reply did not commit";
  EXPECT_LT(at("UPDATE user_idea", begin), commit);
  EXPECT_GT(at("PRAGMA data_version", begin), commit);
  EXPECT_LT(at("PRAGMA data_version", commit), statements.size()) << "the poll never ran";
  EXPECT_GT(at("PRAGMA mmap_size", 0), commit);
  EXPECT_LT(at("PRAGMA mmap_size", commit), statements.size()) << "the queued call never ran";
  for (const auto& [sql, thread] : statements) {
    EXPECT_EQ(thread, statements.front().second) << sql;
    EXPECT_NE(thread, std::this_thread::get_id()) << sql;
  }
}

}  // namespace
}  // namespace workstation
