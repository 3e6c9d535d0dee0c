#pragma once

#include <optional>
#include <string>

namespace server {

// What a store does beside the requests themselves: stopping one from
// another thread, giving back memory, and telling what it did by itself.
// A store that does none of these keeps the defaults.
class StoreUpkeep {
 public:
  // Asks the request running on another thread to stop: the statement
  // running now, and every statement it would still start, fail with
  // StoreError (what was not committed is not done). Safe to call from any
  // thread while the store lives, as often as needed; ResumeRequests(),
  // called before the next request, lets statements run again.
  virtual void CancelRequest() {}
  virtual void ResumeRequests() {}

  // Gives back the memory the store holds to read faster (page cache, mapped
  // file pages); later reads fill it again.
  virtual void ReleaseMemory() {}

  // One line for the operator about what the store did by itself during the
  // last requests (reconnected, moved to another server), once; none for a
  // store that never does anything by itself.
  virtual std::optional<std::string> TakeNotice() { return std::nullopt; }

 protected:
  ~StoreUpkeep() = default;
};

}  // namespace server
