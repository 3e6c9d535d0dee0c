// A primary with a synchronous streaming standby (testing/postgres,
// start-standby.sh): a change reported done is on both, a session follows
// the primary to the promoted standby by itself without losing a change it
// reported done, and list queries read from the standby only while it
// shows the operator's own changes and is not too far behind.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/data/DataPacket.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/postgres/PostgresStore.h"
#include "server/store/OpenStore.h"
#include "testing/postgres/PrivateServer.h"
#include "tests/postgres/PostgresTestServer.h"
#include "tests/postgres/Statements.h"
#include "tests/support/FeedbackRequests.h"

namespace postgres_test {
namespace {

using namespace std::chrono_literals;
using testing_pg::ConninfoPair;
using testing_pg::PrivateServer;

constexpr const char* kDatabase = "useridea";
constexpr const char* kPassword = "standby-pw";
constexpr std::int64_t kEntriesPerOperator = 60;

// An operator of the pair's store: role op<worker>, worker 8001, 8002, ...
std::string Role(int worker) { return "op" + std::to_string(worker); }

// A primary and its synchronous standby with a store of `operators`
// operators, each with kEntriesPerOperator unanswered entries of their own
// (ids worker * 1000 + 1, ...), from subscriber 138000<worker>.
class ServerPair {
 public:
  explicit ServerPair(int operators = 1)
      : primary_(std::make_unique<PrivateServer>("useridea-pg-primary")),
        standby_(std::make_unique<PrivateServer>(PrivateServer::StandbyOf{*primary_},
                                                 "useridea-pg-standby")) {
    {
      Connection admin = Connect(primary_->SuperuserConninfo("postgres"));
      Sql(admin.get(), std::string("CREATE DATABASE ") + kDatabase);
      for (int i = 0; i < operators; ++i) {
        Sql(admin.get(), "CREATE ROLE " + Role(8001 + i) + " LOGIN PASSWORD '" + kPassword + "'");
      }
    }
    server::SeedData seed;
    seed.regions = {{"01", "甲市"}};
    for (int i = 0; i < operators; ++i) {
      const int worker = 8001 + i;
      const std::string phone = "138000" + std::to_string(worker);
      seed.operators.push_back(
          {std::to_string(worker), "员" + std::to_string(i), "01", Role(worker)});
      seed.subscribers.push_back({phone, "01"});
      for (std::int64_t n = 1; n <= kEntriesPerOperator; ++n) {
        seed.entries.push_back({std::int64_t{worker} * 1000 + n,
                                vcl::TDateTime::FromParts(2024, 5, 1, 9, 0, 0), phone, "小鱼",
                                "问" + std::to_string(n), std::nullopt, std::nullopt, std::nullopt,
                                std::nullopt});
      }
    }
    server::InitializeStore(primary_->SuperuserConninfo(kDatabase), {})->Seed(seed);
    // The sessions change as fast as they can, far above an operator's rate:
    // the administrator lifts the store's limit for them.
    Sql(Connect(primary_->SuperuserConninfo(kDatabase)).get(),
        "DELETE FROM useridea.store_settings WHERE name = 'changes_per_minute' RETURNING name");
  }

  PrivateServer& Primary() { return *primary_; }
  PrivateServer& Standby() { return *standby_; }

  // The operator's target on one server, or over both by role.
  static std::string Target(int worker, const std::string& hosts, const std::string& attrs = {}) {
    std::string target =
        ConninfoPair("host", hosts) + " port=5432 " + ConninfoPair("user", Role(worker)) + ' ' +
        ConninfoPair("password", kPassword) + ' ' + ConninfoPair("dbname", kDatabase);
    if (!attrs.empty()) target += " target_session_attrs=" + attrs;
    return target;
  }
  std::string BothHosts() const { return primary_->Directory() + "," + standby_->Directory(); }

  // One value, as the superuser reads it on `server`.
  static std::string Read(PrivateServer& server, const std::string& sql) {
    Connection admin = Connect(server.SuperuserConninfo(kDatabase));
    return Sql(admin.get(), sql);
  }

 private:
  std::unique_ptr<PrivateServer> primary_;
  std::unique_ptr<PrivateServer> standby_;
};

// One operator's workstation session: its store and feedback server.
struct Session {
  Session(int workerNo, const std::string& target) : Session(workerNo, server::OpenStore(target)) {}
  Session(int workerNo, std::unique_ptr<server::Store> opened)
      : worker(std::to_string(workerNo)),
        store(std::move(opened)),
        server(std::make_unique<server::FeedbackServer>(*store, std::nullopt)) {}

  // The reply of each entry listed, by id ("" for none).
  std::map<std::int64_t, std::string> List() {
    const vcl::Variant packet = server->OpenByServerFlag(std::string(protocol::kQueryFlag),
                                                         feedback_requests::QueryAll(worker));
    const vcl::DataPacket& rows = *packet.AsPacket();
    const std::size_t id = *rows.ColumnIndex("id");
    const std::size_t answ = *rows.ColumnIndex("answ");
    std::map<std::int64_t, std::string> replies;
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
      replies[static_cast<std::int64_t>(rows.Number(r, id))] = std::string(rows.Text(r, answ));
    }
    return replies;
  }
  void Reply(std::int64_t id, const std::string& answ) {
    server->UpdateByServerFlag(std::string(protocol::kUpdateFlag),
                               feedback_requests::Reply(answ, "01", worker, id));
  }
  void Delete(std::int64_t id) {
    server->UpdateByServerFlag(std::string(protocol::kDeleteFlag), feedback_requests::Delete(id));
  }

  std::string worker;
  std::unique_ptr<server::Store> store;
  std::unique_ptr<server::FeedbackServer> server;
};

// The reply stored for an entry on `server`, "<NULL>" for none, "<none>"
// without the entry.
std::string StoredReply(PrivateServer& server, std::int64_t id) {
  const std::string value = ServerPair::Read(
      server,
      "SELECT coalesce((SELECT coalesce(answ, '<NULL>') FROM useridea.user_idea WHERE id = " +
          std::to_string(id) + "), '<none>')");
  return value;
}

TEST(Standby, StreamsAndACommitReportedDoneIsOnBoth) {
  ServerPair pair;
  EXPECT_EQ(ServerPair::Read(pair.Primary(),
                             "SELECT string_agg(application_name || ' ' || state || ' ' || "
                             "sync_state, ',') FROM pg_stat_replication"),
            "standby1 streaming sync");
  EXPECT_EQ(ServerPair::Read(pair.Standby(), "SELECT pg_is_in_recovery()"), "t");
  // The servers' own synchronous_commit is off: only the change functions'
  // own setting makes a reply wait for the standby.
  EXPECT_EQ(ServerPair::Read(pair.Primary(), "SHOW synchronous_commit"), "off");

  Session session(8001, ServerPair::Target(8001, pair.Primary().Directory()));
  session.List();
  // With the standby down the reply is not reported done: it waits for it.
  // The reply is sent on the session's own thread (this one); the standby
  // comes back from another.
  pair.Standby().Stop("fast");
  std::atomic<bool> replied = false;
  std::thread standby([&] {
    std::this_thread::sleep_for(1500ms);
    EXPECT_FALSE(replied) << "reported done without the standby";
    EXPECT_EQ(ServerPair::Read(pair.Primary(),
                               "SELECT string_agg(wait_event, ',') FROM "
                               "pg_stat_activity WHERE usename = 'op8001'"),
              "SyncRep");
    pair.Standby().Start();
  });
  session.Reply(8001001, "两边都有");
  replied = true;
  standby.join();

  // Done means on the standby: the primary dies at once, and the promoted
  // standby has it.
  pair.Primary().Stop("immediate");
  pair.Standby().Promote();
  EXPECT_EQ(StoredReply(pair.Standby(), 8001001), "两边都有");
}

TEST(Standby, SessionFollowsThePromotedStandbyByItself) {
  ServerPair pair;
  Session session(8001, ServerPair::Target(8001, pair.BothHosts(), "read-write"));
  ASSERT_EQ(session.List().size(), static_cast<std::size_t>(kEntriesPerOperator));
  session.Reply(8001001, "切换前的回复");
  EXPECT_EQ(session.server->TakeNotice(), std::nullopt);

  pair.Primary().Stop("immediate");
  pair.Standby().Promote();
  // The next request goes through on the new primary, with the versions
  // listed before: entry 2 as listed, entry 1 as the session's own reply
  // left it. The operator is told once what happened.
  EXPECT_NO_THROW(session.Reply(8001002, "切换后的回复"));
  const std::optional<std::string> notice = session.server->TakeNotice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("数据库服务器已切换"), std::string::npos) << *notice;
  EXPECT_NE(notice->find(pair.Standby().Directory()), std::string::npos) << *notice;
  EXPECT_EQ(notice->find('\n'), std::string::npos) << *notice;
  EXPECT_EQ(session.server->TakeNotice(), std::nullopt);
  EXPECT_NO_THROW(session.Reply(8001001, "再次回复"));
  EXPECT_NO_THROW(session.Delete(8001003));

  EXPECT_EQ(StoredReply(pair.Standby(), 8001001), "再次回复");
  EXPECT_EQ(StoredReply(pair.Standby(), 8001002), "切换后的回复");
  EXPECT_EQ(StoredReply(pair.Standby(), 8001003), "<none>");
  EXPECT_EQ(session.List().at(8001002), "切换后的回复");
}

// What became of one reply or delete a session sent.
struct Sent {
  std::int64_t id = 0;
  std::string reply;  // empty for a delete
  // Failed: reported not done; Unknown: reported that it could not be told.
  enum { Applied, Refused, Failed, Unknown } outcome = Failed;
  bool afterPromotion = false;  // sent once the standby took over
};

// Sessions reply and delete without a pause while the primary is killed at
// a random moment and the standby promoted; they go on until each has had
// changes go through on the new primary. Every change reported done must be
// there; one reported failed may still have been committed on both servers
// before its answer was lost (the session cannot know), which is counted.
TEST(Standby, NoChangeReportedDoneIsLostWhenThePrimaryDies) {
  constexpr int kOperators = 4;
  constexpr int kRounds = 3;
  std::random_device device;
  const unsigned seed = device();
  std::mt19937 random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  int failedButPresent = 0, failed = 0, applied = 0, unknown = 0;
  for (int round = 0; round < kRounds; ++round) {
    ServerPair pair(kOperators);
    std::atomic<bool> promoted = false;
    std::vector<std::vector<Sent>> sent(kOperators);
    // Each session is opened, used and closed on its own thread.
    std::latch listed(kOperators);
    std::vector<std::thread> threads;
    for (int i = 0; i < kOperators; ++i) {
      threads.emplace_back([&, i] {
        Session s(8001 + i, ServerPair::Target(8001 + i, pair.BothHosts(), "read-write"));
        s.List();
        listed.count_down();
        const std::int64_t base = std::int64_t{8001 + i} * 1000;
        int doneAfter = 0;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (int n = 0; doneAfter < 5 && std::chrono::steady_clock::now() < deadline; ++n) {
          Sent change;
          change.afterPromotion = promoted;
          // Replies to entries 1..40 in turn, each third change a delete of
          // one of the entries above 40.
          const bool remove = n % 3 == 2;
          change.id = remove ? base + 41 + n / 3 % 20 : base + 1 + n % 40;
          if (!remove) change.reply = "第" + std::to_string(n) + "条-" + s.worker;
          try {
            if (remove) {
              s.Delete(change.id);
            } else {
              s.Reply(change.id, change.reply);
            }
            change.outcome = Sent::Applied;
            if (change.afterPromotion) ++doneAfter;
          } catch (const server::RequestError&) {
            change.outcome = Sent::Refused;  // changed since it was listed
          } catch (const std::exception& error) {
            change.outcome =
                std::string_view(error.what()).find("无法确认") != std::string_view::npos
                    ? Sent::Unknown
                    : Sent::Failed;
            std::this_thread::sleep_for(50ms);
          }
          sent[static_cast<std::size_t>(i)].push_back(change);
        }
        EXPECT_EQ(doneAfter, 5) << "session " << s.worker << " did not go on after the failover";
      });
    }
    listed.wait();
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution(50, 600)(random)));
    pair.Primary().Stop("immediate");
    pair.Standby().Promote();
    promoted = true;
    for (std::thread& t : threads) t.join();

    Connection now = Connect(pair.Standby().SuperuserConninfo(kDatabase));
    for (const std::vector<Sent>& changes : sent) {
      for (const Sent& c : changes) {
        const std::string key = std::to_string(c.id);
        const bool present =
            c.reply.empty()
                ? Sql(now.get(),
                      "SELECT count(*) FROM useridea.deleted_entries WHERE id = " + key) == "1"
                : Sql(now.get(), "SELECT count(*) FROM useridea.reply_history WHERE entry_id = " +
                                     key + " AND answ = '" + c.reply + "'") == "1";
        if (c.outcome == Sent::Applied) {
          ++applied;
          EXPECT_TRUE(present) << "lost: " << (c.reply.empty() ? "delete of " : c.reply + " to ")
                               << key;
        } else if (c.outcome == Sent::Failed) {
          ++failed;
          // An entry is deleted again some rounds later: a delete reported
          // not done may be done by such a later one, which was applied or
          // whose outcome is unknown. A reply's text is its own.
          const bool doneLater =
              c.reply.empty() &&
              std::any_of(changes.begin(), changes.end(), [&c](const Sent& other) {
                return &other != &c && other.id == c.id &&
                       (other.outcome == Sent::Applied || other.outcome == Sent::Unknown);
              });
          if (present) ++failedButPresent;
          EXPECT_FALSE(present && !doneLater)
              << "reported not done, but done: "
              << (c.reply.empty() ? "delete of " : c.reply + " to ") << key;
        } else if (c.outcome == Sent::Unknown) {
          ++unknown;
        }
      }
    }
  }
  std::printf(
      "changes applied %d, reported not done %d (of them committed all the same %d), reported "
      "unknown %d\n",
      applied, failed, failedButPresent, unknown);
  RecordProperty("failed_but_present", failedButPresent);
  EXPECT_GT(applied, 0);
}

// list queries from a named standby, changes on the primary.
class ListsOnStandby : public ::testing::Test {
 protected:
  std::unique_ptr<Session> Open(std::chrono::milliseconds maxLag, std::chrono::milliseconds wait) {
    const server::ListReplica lists{.target = ServerPair::Target(8001, pair_.Standby().Directory()),
                                    .maxLag = maxLag,
                                    .ownChangeWait = wait};
    return std::make_unique<Session>(
        8001, server::PostgresStore::Open(ServerPair::Target(8001, pair_.Primary().Directory()), {},
                                          lists));
  }
  // Another operator's change, made on the primary directly.
  void ChangeElsewhere(std::int64_t id, const std::string& answ) {
    Connection admin = Connect(pair_.Primary().SuperuserConninfo(kDatabase));
    Sql(admin.get(), "UPDATE useridea.user_idea SET answ = '" + answ +
                         "', version = version + 1 WHERE id = " + std::to_string(id));
  }
  void OnStandby(const std::string& sql) {
    Connection admin = Connect(pair_.Standby().SuperuserConninfo(kDatabase));
    Sql(admin.get(), sql);
  }

  ServerPair pair_;
};

TEST_F(ListsOnStandby, TheOperatorsOwnChangeIsListedOnceTheStandbyHasIt) {
  // The standby applies each commit three seconds after it was made.
  OnStandby("ALTER SYSTEM SET recovery_min_apply_delay = '3s'");
  OnStandby("SELECT pg_reload_conf()");
  std::unique_ptr<Session> patient = Open(60s, 20s);
  std::unique_ptr<Session> hasty = Open(60s, 300ms);
  patient->List();
  hasty->List();

  // The list waits for the standby to apply the operator's reply: the
  // primary would have answered at once. (A loaded machine only makes the
  // wait longer.)
  patient->Reply(8001001, "自己的回复");
  const auto asked = std::chrono::steady_clock::now();
  std::map<std::int64_t, std::string> listed = patient->List();
  EXPECT_GE(std::chrono::steady_clock::now() - asked, 2s);
  EXPECT_EQ(listed.at(8001001), "自己的回复");

  // And it is read there: with the standby's replay paused, a change made
  // on the primary since is not in it.
  OnStandby("SELECT pg_wal_replay_pause()");
  ChangeElsewhere(8001002, "别人的回复");
  listed = patient->List();
  EXPECT_EQ(listed.at(8001001), "自己的回复");
  EXPECT_EQ(listed.at(8001002), "");

  // A standby that does not apply the operator's change in time (here, not
  // at all) is passed over: the primary answers, with every change.
  hasty->Reply(8001003, "急的回复");
  listed = hasty->List();
  EXPECT_EQ(listed.at(8001003), "急的回复");
  EXPECT_EQ(listed.at(8001002), "别人的回复");
  OnStandby("SELECT pg_wal_replay_resume()");
}

TEST_F(ListsOnStandby, AStandbyFurtherBehindThanAllowedIsNotUsed) {
  std::unique_ptr<Session> strict = Open(1s, 2s);
  std::unique_ptr<Session> lenient = Open(60s, 2s);
  OnStandby("SELECT pg_wal_replay_pause()");
  ChangeElsewhere(8001004, "暂停后的回复");
  std::this_thread::sleep_for(1500ms);
  // The standby has received the change but not applied it, for longer than
  // the strict session allows: its list comes from the primary.
  EXPECT_EQ(strict->List().at(8001004), "暂停后的回复");
  EXPECT_EQ(lenient->List().at(8001004), "");
  OnStandby("SELECT pg_wal_replay_resume()");
}

TEST_F(ListsOnStandby, AStandbyThatIsGoneLeavesListsToThePrimary) {
  std::unique_ptr<Session> session = Open(60s, 2s);
  session->List();
  EXPECT_EQ(session->server->TakeNotice(), std::nullopt);
  pair_.Standby().Stop("fast");
  ChangeElsewhere(8001005, "备用机停后的回复");
  EXPECT_EQ(session->List().at(8001005), "备用机停后的回复");
  const std::optional<std::string> notice = session->server->TakeNotice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("备用数据库服务器暂时连不上"), std::string::npos) << *notice;
  // Not tried again at every list meanwhile, and not told again.
  EXPECT_EQ(session->List().at(8001005), "备用机停后的回复");
  EXPECT_EQ(session->server->TakeNotice(), std::nullopt);
  pair_.Standby().Start();
}

// A host that takes the connection and never answers, as a primary cut off
// from the network does: a listening socket nobody accepts on.
class SilentHost {
 public:
  SilentHost() {
    char pattern[] = "/tmp/useridea-silent-XXXXXX";
    dir_ = mkdtemp(pattern);
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = dir_ + "/.s.PGSQL.5432";
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 16) != 0) {
      ADD_FAILURE() << "no silent socket at " << path;
    }
  }
  ~SilentHost() {
    ::close(socket_);
    std::filesystem::remove_all(dir_);
  }
  SilentHost(const SilentHost&) = delete;
  SilentHost& operator=(const SilentHost&) = delete;
  const std::string& Directory() const { return dir_; }

 private:
  std::string dir_;
  int socket_ = -1;
};

TEST(ConnectTimeout, AHostThatNeverAnswersIsPassedOver) {
  ServerPair pair;
  SilentHost silent;
  const std::string hosts = silent.Directory() + "," + pair.Primary().Directory();
  const auto started = std::chrono::steady_clock::now();
  Session session(8001, ServerPair::Target(8001, hosts, "read-write") + " connect_timeout=2");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2s);
  EXPECT_EQ(session.List().size(), static_cast<std::size_t>(kEntriesPerOperator));

  // Only silent hosts: the attempt ends after each one's timeout, with the
  // usual message.
  try {
    server::OpenStore(ServerPair::Target(8001, silent.Directory() + "," + silent.Directory()) +
                      " connect_timeout=2");
    ADD_FAILURE() << "connected to nobody";
  } catch (const server::StoreError& error) {
    EXPECT_NE(std::string(error.what()).find("无法连接数据库服务器"), std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace postgres_test
