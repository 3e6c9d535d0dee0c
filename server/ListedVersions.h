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
  // Notes change `change` of an entry the list does not hold, present in
  // the store or gone; true when the entries to count may have changed: the
  // first time a change of an entry present is seen, and the first time one
  // noted or counted before is seen gone. An entry gone that was never
  // either was never counted, and its delete changes no count.
  bool UnlistedChangeMayCount(std::int64_t id, std::int64_t change, bool present) {
    if (!present) {
      const auto seen = unlistedSeen_.find(id);
      if (seen == unlistedSeen_.end() || seen->second == change) return false;
      seen->second = change;
      return true;
    }
    const auto [seen, added] = unlistedSeen_.try_emplace(id, change);
    if (added || seen->second == change) return added;
    seen->second = change;
    return true;
  }
  // Entry `id` was counted among the new entries; a later change of it,
  // present or gone, may change the count.
  void NoteCounted(std::int64_t id) { unlistedSeen_.try_emplace(id, kCountedChange); }

 private:
  std::vector<std::pair<std::int64_t, std::int64_t>>::iterator Locate(std::int64_t id);

  std::vector<std::pair<std::int64_t, std::int64_t>> entries_;
  bool sorted_ = true;
  std::optional<EntryFilter> filter_;
  std::int64_t listedChange_ = 0;
  int newEntries_ = 0;
  // No change number: what an entry noted only by a count holds.
  static constexpr std::int64_t kCountedChange = -1;
  std::unordered_map<std::int64_t, std::int64_t> unlistedSeen_;  // id, change last seen
};

}  // namespace server
