#pragma once

#include <string_view>
#include <thread>

namespace server {

// The thread a store connection belongs to: the one that opened it. A
// connection is used by that thread alone, for its whole life (SQLite's
// handle is opened without its own mutex, a libpq connection is not safe
// for two threads), so every use checks here, in every build: a use on
// another thread aborts with a message naming the connection, instead of
// damaging it where only a timer and a write that meet would show it.
// Cancelling is the one call made for other threads (sqlite3_interrupt,
// libpq's cancel request), and does not check.
class OwnerThread {
 public:
  OwnerThread() : owner_(std::this_thread::get_id()) {}

  // Aborts unless called on the owner thread; `connection` names it.
  void Require(std::string_view connection) const {
    if (std::this_thread::get_id() != owner_) Violated(connection);
  }

 private:
  [[noreturn]] static void Violated(std::string_view connection);
  std::thread::id owner_;
};

}  // namespace server
