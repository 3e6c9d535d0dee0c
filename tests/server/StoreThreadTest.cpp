// The thread that owns a store: tasks run there one at a time in order, a
// caller waiting for one can be handed work back, and a store connection
// used anywhere but on the thread that opened it stops the process.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "server/SessionThread.h"
#include "server/sqlite/SqliteStore.h"
#include "server/store/StoreThread.h"

namespace {

TEST(StoreThread, RunsTasksInTheOrderPostedOnOneThreadOfItsOwn) {
  std::vector<int> ran;
  std::vector<std::thread::id> where;
  {
    server::StoreThread thread;
    for (int i = 0; i < 50; ++i) {
      thread.Post([&ran, &where, i] {
        ran.push_back(i);
        where.push_back(std::this_thread::get_id());
      });
    }
    // Ends only once everything posted has run.
  }
  ASSERT_EQ(ran.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
  for (const std::thread::id id : where) {
    EXPECT_EQ(id, where.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
}

TEST(StoreThread, RunWaitsRethrowsAndHandsJobsBackToTheCaller) {
  server::StoreThread thread;
  std::atomic<int> posted = 0;
  thread.Post([&posted] { ++posted; });
  int seen = -1;
  thread.Run([&] { seen = posted; });
  EXPECT_EQ(seen, 1) << "Run comes after what was posted before it";

  EXPECT_THROW(thread.Run([] { throw std::runtime_error("refused"); }), std::runtime_error);

  // A job handed back runs on the thread that waits in Run, and its
  // exception reaches the task.
  std::thread::id jobRanOn;
  std::string taskSaw;
  thread.Run([&] {
    thread.OnCaller([&] { jobRanOn = std::this_thread::get_id(); });
    try {
      thread.OnCaller([] { throw std::runtime_error("cancelled"); });
    } catch (const std::runtime_error& error) {
      taskSaw = error.what();
    }
  });
  EXPECT_EQ(jobRanOn, std::this_thread::get_id());
  EXPECT_EQ(taskSaw, "cancelled");
}

TEST(SessionThread, OpensUsesAndClosesTheStoreOnItsThread) {
  std::thread::id opened;
  server::SessionThread seat(
      [&opened](server::StoreThread&) {
        opened = std::this_thread::get_id();
        auto store = server::SqliteStore::Open(":memory:");
        server::SeedData seed;
        seed.regions = {{"01", "甲市"}};
        seed.operators = {{"8001", "甲", "01", ""}};
        store->Seed(seed);
        return store;
      },
      std::string("8001"));
  EXPECT_NE(opened, std::this_thread::get_id());
  EXPECT_EQ(seat.WorkerNo(), "8001");
  bool known = false;
  seat.Run([&known](server::FeedbackServer&, server::Store& store) {
    known = store.IsKnownOperator("8001");
  });
  EXPECT_TRUE(known);
}

TEST(SessionThread, AStoreThatCannotBeOpenedIsReportedWithNothingLeft) {
  EXPECT_THROW(server::SessionThread(
                   [](server::StoreThread&) {
                     return server::SqliteStore::Open("/nonexistent-folder/x.sqlite");
                   },
                   std::string("8001")),
               server::StoreError);
  // A worker the store does not know: the session never starts.
  EXPECT_ANY_THROW(server::SessionThread(
      [](server::StoreThread&) { return server::SqliteStore::Open(":memory:"); },
      std::string("8001")));
}

using StoreThreadDeathTest = ::testing::Test;

// The check that keeps a connection to its owner, on every use of the
// handle: a statement, and the close.
TEST_F(StoreThreadDeathTest, AStoreUsedOffTheThreadThatOpenedItAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        server::StoreThread owner;
        std::unique_ptr<server::SqliteStore> store;
        owner.Run([&store] { store = server::SqliteStore::Open(":memory:"); });
        store->IsKnownOperator("8001");
      },
      "store connection used off its owner thread: SQLite");
  EXPECT_DEATH(
      {
        std::unique_ptr<server::SqliteStore> store = server::SqliteStore::Open(":memory:");
        std::thread([&store] { store.reset(); }).join();
      },
      "store connection used off its owner thread: SQLite");
}

TEST(StoreThread, CancelIsTheOneCallMadeFromAnotherThread) {
  server::StoreThread owner;
  std::unique_ptr<server::SqliteStore> store;
  owner.Run([&store] { store = server::SqliteStore::Open(":memory:"); });
  store->CancelRequest();  // no abort: sqlite3_interrupt is made for this
  bool known = true;
  owner.Run([&] {
    store->ResumeRequests();
    known = store->IsKnownOperator("8001");
    store.reset();
  });
  EXPECT_FALSE(known);
}

}  // namespace
