/*
 * Keeps the session's id and version pairs in a vector that is sorted only when needed: Locate
 * sorts after appends, and Find, Update and Forget all go through it.
 */
#include "server/ListedVersions.h"

#include <algorithm>

namespace server {

void ListedVersions::StartList(std::size_t expectedRows) {
  entries_.clear();
  // clear() alone keeps the old capacity; this asks for it back before room is reserved for the
  // new list.
  entries_.shrink_to_fit();
  entries_.reserve(expectedRows);
  sorted_ = true;
  filter_.reset();
  listedChange_ = 0;
  newEntries_ = 0;
  unlistedSeen_.clear();
}

std::vector<std::pair<std::int64_t, std::int64_t>>::iterator ListedVersions::Locate(
    std::int64_t id) {
  if (!sorted_) {
    std::sort(entries_.begin(), entries_.end());
    sorted_ = true;
  }
  // Pairing the id with the smallest possible version makes the search land on the id's first
  // pair.
  const auto found = std::lower_bound(entries_.begin(), entries_.end(),
                                      std::pair<std::int64_t, std::int64_t>(id, INT64_MIN));
  return found != entries_.end() && found->first == id ? found : entries_.end();
}

std::optional<std::int64_t> ListedVersions::Find(std::int64_t id) {
  const auto found = Locate(id);
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

// An id that is not listed is ignored, not added.
void ListedVersions::Update(std::int64_t id, std::int64_t version) {
  const auto found = Locate(id);
  if (found != entries_.end()) found->second = version;
}

void ListedVersions::Forget(std::int64_t id) {
  const auto found = Locate(id);
  if (found != entries_.end()) entries_.erase(found);
}

}  // namespace server
