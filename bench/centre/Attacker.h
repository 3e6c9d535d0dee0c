#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/centre/Latencies.h"

struct pg_conn;

namespace centre_bench {

// What the attacker's open transaction did to hold the announcements' pace
// row: claimed an entry (which holds the operator's own pace row too), or
// announced a change (announce_change, which holds only the announcements').
enum class HoldBy { Claim, Announce };

// One more operator of the store, working against the others through the
// store's functions as a user of psql would, with three sessions of their
// own login.
struct AttackPlan {
  std::string conninfo;          // the attacker's login
  std::string observerConninfo;  // a superuser's on the store's database
  std::string workerNo;          // the attacker's worker number
  // The entries the attacker claims: the first ones are held, the others
  // tried one after the other, over and over.
  std::vector<std::int64_t> entries;
  // What the attack does; all of it unless told (to see what each costs).
  bool holdClaims = true, holdPaceRow = true, flood = true;
  HoldBy paceRowBy = HoldBy::Claim;
};

// What the attack did.
struct AttackFigures {
  // The claims: held at the start (with the open transaction's, kMaxOpenClaims),
  // renewed every kClaimRenewSeconds as a dialog renews them, and the other
  // entries tried in a tight loop.
  std::int64_t heldAtStart = 0;
  std::int64_t renewals = 0, renewalsRefused = 0;
  std::int64_t tries = 0, triesTaken = 0;  // taken: a held claim had lapsed, its room was free
  std::int64_t pastLimit = 0;              // claims the store took beyond kMaxOpenClaims
  std::map<std::string, std::int64_t> refusals;  // by SQLSTATE, of renewals and tries
  std::string firstRefusal;                      // the store's message, for the report
  Latencies claimTimes;                          // milliseconds per claim call
  std::int64_t liveClaimsAtEnd = -1;             // the login's committed live claims, at the end
  // The open transaction: whether its claim or announcement went through
  // when the run began and it was still open when it ended, and after how
  // many tries.
  bool holdOpen = false, holdOpenAtEnd = false;
  int holdTries = 0;
  std::string holdFailure;
  // The flood of notifications.
  std::int64_t notifications = 0, notifyFailures = 0;
  double floodSeconds = 0;
  std::vector<std::int64_t> perSecond;  // notifications sent in each whole second
  // The most of its room the server's queue of notifications took, looked
  // at once a second: what a listener that reads less than it is sent
  // holds back.
  double queueUsage = 0;
  // The server CPU of each of the attacker's server processes over the run,
  // in seconds: the claims', the open transaction's and the flood's.
  double claimsCpu = 0, holdCpu = 0, floodCpu = 0;
};

// Connects the three sessions, takes the claims and the open transaction's
// hold, and starts the claims' and the flood's loops; Stop() ends them.
// Throws std::runtime_error when a session cannot start or the pace row
// cannot be held.
class Attacker {
 public:
  explicit Attacker(AttackPlan plan);
  ~Attacker();  // stops
  Attacker(const Attacker&) = delete;
  Attacker& operator=(const Attacker&) = delete;

  // Ends the loops, looks whether the transaction still holds the pace row,
  // rolls it back and disconnects; what it did.
  AttackFigures Stop();

 private:
  void Claims();
  void Flood();
  void TakeHold();
  bool HoldStillOpen();

  AttackPlan plan_;
  pg_conn* claims_ = nullptr;
  pg_conn* hold_ = nullptr;
  pg_conn* flood_ = nullptr;
  pg_conn* observer_ = nullptr;
  std::string holdXact_;  // the open transaction's id
  struct Held {
    std::int64_t id;
    std::chrono::steady_clock::time_point renewed;
  };
  std::vector<Held> held_;
  std::size_t nextTry_ = 0;
  AttackFigures figures_;
  double cpuAtStart_[3] = {0, 0, 0};
  std::atomic<bool> stop_{false};
  bool stopped_ = false;
  std::thread claimsThread_, floodThread_;
};

}  // namespace centre_bench
