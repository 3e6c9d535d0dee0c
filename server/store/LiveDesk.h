#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/store/EntryList.h"

namespace server {

// An operator's live claim on an entry: their reply dialog is open on it.
struct Claim {
  std::string workerNo;
  std::string name;                 // the operator's name
  std::int64_t heldSeconds = 0;     // since the claim began
  std::int64_t expiresSeconds = 0;  // until it ends unless renewed
};

// An entry changed (replied, deleted, claimed, added) after a change number,
// as it is now.
struct EntryNews {
  enum class State {
    Present,  // in the entries: `answ` and `by` (the replying worker) as they are
    Deleted,  // moved to the archive: `by` deleted it
    Gone,     // neither (restored elsewhere meanwhile, or never there)
  };
  std::int64_t id = 0;
  std::int64_t change = 0;  // the number of its last change
  State state = State::Present;
  std::int64_t version = 0;  // Present: the entry's version
  std::string by;
  std::string byName;  // the name of `by`'s operator, `by` itself when the store has none
  std::optional<std::string> answ;
  std::vector<Claim> claims;  // live claims, oldest first
};

// Tells a watcher that the store may have changed, made by another session.
class ChangeSignal {
 public:
  virtual ~ChangeSignal() = default;
  // A descriptor that turns readable when a change may have arrived; -1
  // when the watcher is to ask Changed() on a timer instead.
  virtual int Socket() = 0;
  // Whether anything changed since the last call; reads what arrived.
  virtual bool Changed() = 0;
};

// The live desk: the operators' claims on entries, and what changed since a
// list was read, with the signal that something did.
class LiveDesk {
 public:
  // Presence claims. Claims entry `id` for `workerNo`, or renews their
  // claim, unless another operator claims it and `anyway` is false; answers
  // the other operators' live claims on it, oldest first.
  virtual std::vector<Claim> ClaimEntry(std::int64_t id, std::string_view workerNo,
                                        bool anyway) = 0;
  virtual void EndClaim(std::int64_t id, std::string_view workerNo) = 0;

  // Store changes. Every change of an entry or of a claim on it gets a
  // number, higher than every number before it; LatestChange is the highest
  // given so far (0 for none), ChangesSince the entries changed after
  // `change` that a list of `listed` holds or may come to hold, in the order
  // of their last change: every entry gone, and those within its fixed
  // filters (time, phone, home region), which no change alters. Its other
  // filters are for ListEntries to apply.
  virtual std::int64_t LatestChange() = 0;
  virtual std::vector<EntryNews> ChangesSince(std::int64_t change, const EntryFilter& listed) = 0;
  // A signal of changes other sessions make. It belongs to the store's
  // thread as the store does, and goes before the store.
  virtual std::unique_ptr<ChangeSignal> WatchChanges() = 0;

 protected:
  ~LiveDesk() = default;
};

}  // namespace server
