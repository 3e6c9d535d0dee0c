#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace postgres_test {

// A TCP proxy on 127.0.0.1 in front of a PostgreSQL server's Unix socket
// that, when armed, breaks the connection that sends a given text (a
// statement's SQL): before passing it on, or right after it (the server has
// the call but the client never gets the answer). Each connection has a
// thread of its own; everything ends with the proxy.
class DroppingProxy {
 public:
  enum class Drop { BeforeForwarding, AfterForwarding };

  explicit DroppingProxy(std::string serverSocket);
  ~DroppingProxy();
  DroppingProxy(const DroppingProxy&) = delete;
  DroppingProxy& operator=(const DroppingProxy&) = delete;

  int Port() const { return port_; }
  // The next client message holding `marker` is dropped as `drop` says,
  // after `delay` when it was passed on.
  void Arm(std::string marker, Drop drop, std::chrono::microseconds delay);
  // Whether the armed drop happened since the last Arm.
  bool Fired();

 private:
  void Accept();
  void Pump(int client, int server);

  std::string serverSocket_;
  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  bool stopping_ = false;
  std::string marker_;
  Drop drop_ = Drop::BeforeForwarding;
  std::chrono::microseconds delay_{0};
  bool armed_ = false;
  bool fired_ = false;
  std::vector<int> open_;  // sockets of live connections, shut down at the end
  std::vector<std::thread> pumps_;
  std::thread acceptor_;
};

}  // namespace postgres_test
