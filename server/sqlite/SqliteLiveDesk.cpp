// The embedded store's presence claims and change numbers.
#include <sqlite3.h>

#include <chrono>
#include <map>

#include "protocol/LiveProtocol.h"
#include "server/sqlite/FixedFilters.h"
#include "server/sqlite/SqliteStore.h"
#include "server/sqlite/Statement.h"

namespace server {

namespace {

// Claims are timed in Unix seconds: only their age matters.
std::int64_t UnixNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Live claims on the entries numbered after :since, each with its age and the seconds it has left.
// Were :life 60, a claim renewed 20 seconds ago would have 40 left, and one renewed 60 seconds ago
// would be left out.
constexpr const char* kLiveClaims =
    "SELECT c.id, c.staffno, coalesce(o.name, c.staffno), :now - c.since, "
    "c.renewed + :life - :now FROM entry_claims c LEFT JOIN operators o ON o.staffno = c.staffno "
    "WHERE c.renewed > :now - :life AND c.id IN (SELECT id FROM entry_changes WHERE seq > :since) "
    "ORDER BY c.id, c.since, c.staffno";

// Both claim queries must keep this column order: number, name, age, seconds left. Column 0, the
// entry's id, is for the caller to match.
Claim ClaimOf(const Statement& row) {
  return {row.Text(1), row.Text(2), row.Integer(3), row.Integer(4)};
}

// Compares SQLite's data_version, which moves when another connection commits to the file, with
// the value last seen. The constructor takes the first reading, so commits before it are not
// reported.
class DataVersionSignal final : public ChangeSignal {
 public:
  // On the store's own handle, so that its own commits are not news; used
  // on the store's thread, and not after the store.
  explicit DataVersionSignal(const OwnedHandle& db) : db_(db), seen_(DataVersion()) {}
  // There is no descriptor to wait on: news is found only by calling Changed().
  int Socket() override { return -1; }
  // Takes the new reading as seen, so several commits between two calls are reported once,
  // together.
  bool Changed() override {
    const std::int64_t now = DataVersion();
    const bool changed = now != seen_;
    seen_ = now;
    return changed;
  }

 private:
  std::int64_t DataVersion() {
    Statement pragma(db_, "PRAGMA data_version");
    return pragma.Step() ? pragma.Integer(0) : 0;
  }
  const OwnedHandle& db_;
  std::int64_t seen_;
};

}  // namespace

// Returns the other workers' live claims on the entry and records or renews this worker's own,
// unless others hold one and `anyway` is false. Reading and writing share one transaction, so that
// two workers cannot both find the entry free.
std::vector<Claim> SqliteStore::ClaimEntry(std::int64_t id, std::string_view workerNo,
                                           bool anyway) {
  // One moment serves all three statements, so they agree on which claims have lapsed.
  const std::int64_t now = UnixNow();
  Transaction transaction(db_);
  std::vector<Claim> others;
  {
    Statement live(db_,
                   "SELECT c.id, c.staffno, coalesce(o.name, c.staffno), :now - c.since, "
                   "c.renewed + :life - :now FROM entry_claims c "
                   "LEFT JOIN operators o ON o.staffno = c.staffno "
                   "WHERE c.id = :id AND c.staffno <> :staffno AND c.renewed > :now - :life "
                   "ORDER BY c.since, c.staffno");
    live.Bind(":now", now)
        .Bind(":life", std::int64_t{protocol::kClaimSeconds})
        .Bind(":id", id)
        .Bind(":staffno", workerNo);
    while (live.Step()) others.push_back(ClaimOf(live));
  }
  // Nothing has been written yet, so leaving without a commit loses nothing.
  if (!others.empty() && !anyway) return others;
  // A claim that lapsed starts again; a live one keeps its beginning.
  Statement claim(db_,
                  "INSERT INTO entry_claims (id, staffno, since, renewed) "
                  "VALUES (:id, :staffno, :now, :now) ON CONFLICT (id, staffno) DO UPDATE SET "
                  "since = CASE WHEN renewed > :now - :life THEN since ELSE :now END, "
                  "renewed = :now");
  // The CASE sees the row as it was before the update. Were :life 60, a claim with since 100 and
  // renewed 130 would keep since 100 at :now 150, but at 200 it would begin again, as 130 is not
  // above 140.
  claim.Bind(":id", id)
      .Bind(":staffno", workerNo)
      .Bind(":now", now)
      .Bind(":life", std::int64_t{protocol::kClaimSeconds})
      .Run();
  // Clears this entry only; lapsed claims on others may stay, as the queries here filter by age.
  Statement lapsed(db_, "DELETE FROM entry_claims WHERE id = :id AND renewed <= :now - :life");
  lapsed.Bind(":id", id).Bind(":now", now).Bind(":life", std::int64_t{protocol::kClaimSeconds});
  lapsed.Run();
  transaction.Commit();
  return others;
}

// Ends only this worker's claim; where there is none, no row matches and nothing happens.
void SqliteStore::EndClaim(std::int64_t id, std::string_view workerNo) {
  Statement end(db_, "DELETE FROM entry_claims WHERE id = :id AND staffno = :staffno");
  end.Bind(":id", id).Bind(":staffno", workerNo).Run();
}

// Gives 0 while no change is numbered, a value ChangesSince takes as "from the beginning".
std::int64_t SqliteStore::LatestChange() {
  Statement latest(db_, "SELECT coalesce(max(seq), 0) FROM entry_changes");
  return latest.Step() ? latest.Integer(0) : 0;
}

// Gives the entries numbered after `change`, oldest change first, with their live claims. The
// filter applies only to entries still in user_idea: a removed one has no row left to test, so it
// is reported whatever `listed` says.
std::vector<EntryNews> SqliteStore::ChangesSince(std::int64_t change, const EntryFilter& listed) {
  // Two reads: a claim that changes in between is numbered after `change`
  // again and comes with the next answer.
  std::vector<EntryNews> news;
  // Maps an entry's id to its index in `news`; a pointer would dangle when push_back reallocates.
  std::map<std::int64_t, std::size_t> positions;
  {
    // With the name of the worker who replied or deleted (`worker`), their
    // number where the operators have none.
    Statement changed(db_,
                      "SELECT n.id, n.seq, n.present, n.staffno, n.answ, n.deleted_by, n.version, "
                      "coalesce(o.name, n.worker) FROM (SELECT *, CASE WHEN present THEN staffno "
                      "ELSE deleted_by END AS worker FROM (SELECT ch.id, ch.seq, "
                      "u.id IS NOT NULL AS present, u.staffno, u.answ, "
                      "(SELECT d.deleted_by FROM deleted_entries d WHERE d.id = ch.id "
                      "AND d.restored_at IS NULL ORDER BY d.seq DESC LIMIT 1) AS deleted_by, "
                      "u.version FROM entry_changes ch LEFT JOIN user_idea u ON u.id = ch.id "
                      "WHERE ch.seq > :since AND (u.id IS NULL OR (" +
                          FixedFilterConditions(listed) +
                          ")))) n LEFT JOIN operators o ON o.staffno = n.worker ORDER BY n.seq");
    changed.Bind(":since", change);
    // Must get the same filter as FixedFilterConditions above, since that text decides which
    // parameters exist.
    BindFixedFilters(changed, listed);
    while (changed.Step()) {
      EntryNews entry;
      entry.id = changed.Integer(0);
      entry.change = changed.Integer(1);
      // The live row decides first, so an entry deleted and put back is Present, whatever the
      // archive holds.
      if (changed.Integer(2) != 0) {
        entry.state = EntryNews::State::Present;
        entry.version = changed.Integer(6);
        entry.by = changed.Text(3);
        entry.byName = changed.Text(7);
        if (!changed.IsNull(4)) entry.answ = changed.Text(4);
      } else if (!changed.IsNull(5)) {
        entry.state = EntryNews::State::Deleted;
        entry.by = changed.Text(5);
        entry.byName = changed.Text(7);
      } else {
        // Neither a live row nor an unrestored archived one: nobody can be named, so `by` stays
        // empty.
        entry.state = EntryNews::State::Gone;
      }
      positions.emplace(entry.id, news.size());
      news.push_back(std::move(entry));
    }
  }
  Statement claims(db_, kLiveClaims);
  claims.Bind(":now", UnixNow())
      .Bind(":life", std::int64_t{protocol::kClaimSeconds})
      .Bind(":since", change);
  while (claims.Step()) {
    const auto found = positions.find(claims.Integer(0));
    // The claims query does not know the filter, so claims on entries it left out are dropped
    // here.
    if (found != positions.end()) news[found->second].claims.push_back(ClaimOf(claims));
  }
  return news;
}

std::unique_ptr<ChangeSignal> SqliteStore::WatchChanges() {
  return std::make_unique<DataVersionSignal>(db_);
}

}  // namespace server
