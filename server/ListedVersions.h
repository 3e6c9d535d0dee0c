#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "server/store/Store.h"

namespace server {

// The version of each entry as a session last listed it to its operator, so
// that a reply or delete can be refused when someone else changed the entry
// in between. Filling is an append per row; the first lookup after a list
// sorts once, later ones are binary searches.
class ListedVersions {
 public:
  // A new list replaces what the session listed before.
  void StartList(std::size_t expectedRows = 0);
  void Add(std::int64_t id, std::int64_t version) {
    entries_.emplace_back(id, version);
    sorted_ = false;
  }

  std::optional<std::int64_t> Find(std::int64_t id);
  // The session's own change made `version` the one its operator has seen.
  void Update(std::int64_t id, std::int64_t version);
  void Forget(std::int64_t id);

  // The filters of the list and the store's latest change number when it
  // was read, for the question what changed since (empty: no list).
  void SetWatched(EntryFilter filter, std::int64_t change) {
    filter_ = std::move(filter);
    listedChange_ = change;
  }
  const std::optional<EntryFilter>& WatchedFilter() const { return filter_; }
  std::int64_t ListedChange() const { return listedChange_; }
  // How many entries matching the filters the list does not hold, as last counted.
  void SetNewEntries(int count) { newEntries_ = count; }
  int NewEntries() const { return newEntries_; }
  // Notes an entry the list does not hold as a change brought it: its
  // version when present in the store, none when gone; `mayMatch`: present
  // and within the list's filters as far as the change shows. True when the
  // entries to count may have changed: the first time it is seen present
  // within the filters, when its version moved (a claim moves none), and
  // the first time one seen or counted before is seen gone. An entry never
  // seen within the filters nor counted was never counted, and neither its
  // delete nor its first sight out of the filters changes a count.
  bool UnlistedChangeMayCount(std::int64_t id, std::optional<std::int64_t> version, bool mayMatch) {
    if (!version) {
      const auto seen = unlistedSeen_.find(id);
      if (seen == unlistedSeen_.end() || seen->second == kSeenGone) return false;
      seen->second = kSeenGone;
      return true;
    }
    const auto [seen, added] = unlistedSeen_.try_emplace(id, *version);
    if (added) return mayMatch;
    if (seen->second == *version) return false;
    seen->second = *version;
    return true;
  }
  // Entry `id` was counted among the new entries; a later change of it,
  // present or gone, may change the count.
  void NoteCounted(std::int64_t id) { unlistedSeen_.try_emplace(id, kCounted); }

 private:
  std::vector<std::pair<std::int64_t, std::int64_t>>::iterator Locate(std::int64_t id);

  std::vector<std::pair<std::int64_t, std::int64_t>> entries_;
  bool sorted_ = true;
  std::optional<EntryFilter> filter_;
  std::int64_t listedChange_ = 0;
  int newEntries_ = 0;
  // Besides versions, what an entry noted only by a count holds, and one
  // seen gone.
  static constexpr std::int64_t kCounted = -1;
  static constexpr std::int64_t kSeenGone = -2;
  std::unordered_map<std::int64_t, std::int64_t> unlistedSeen_;  // id, version last seen
};

}  // namespace server
