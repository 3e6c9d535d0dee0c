/*
 * Relays bytes between loopback TCP clients and a Unix socket, and cuts a connection when a
 * client's chunk holds the armed marker. Accept runs on one thread, pairs each client with a new
 * server connection and starts a Pump thread for the pair, which copies both ways until either
 * side ends or the drop fires. The mutex guards the arming state, the stop flag and the list of
 * live sockets, which the destructor uses to wake the pumps before joining them.
 */
#include "tests/postgres/DroppingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace postgres_test {

namespace {

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a vanished peer into a
// false result instead of a SIGPIPE that would end the process.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

int ConnectUnix(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

DroppingProxy::DroppingProxy(std::string serverSocket) : serverSocket_(std::move(serverSocket)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at 0, so the system picks a free one and getsockname reads it back.
  socklen_t length = sizeof address;
  if (listener_ < 0 ||
      ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error(std::string("proxy cannot listen: ") + std::strerror(errno));
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { Accept(); });
}

DroppingProxy::~DroppingProxy() {
  {
    // Shutdown wakes pumps blocked in poll; closing is left to them. The lock is released before
    // the joins, since each pump takes it to finish.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    for (const int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(listener_, SHUT_RDWR);
  // Only the acceptor adds to pumps_, so once it has ended the vector can be walked without the
  // lock.
  acceptor_.join();
  ::close(listener_);
  for (std::thread& pump : pumps_) pump.join();
}

void DroppingProxy::Arm(std::string marker, Drop drop, std::chrono::microseconds delay) {
  const std::lock_guard lock(mutex_);
  marker_ = std::move(marker);
  drop_ = drop;
  delay_ = delay;
  armed_ = true;
  fired_ = false;
}

bool DroppingProxy::Fired() {
  const std::lock_guard lock(mutex_);
  return fired_;
}

void DroppingProxy::Accept() {
  for (;;) {
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) {
      if (errno == EINTR) continue;
      return;  // shut down
    }
    const int server = ConnectUnix(serverSocket_);
    // Held from the stopping_ check until the sockets are listed, so the destructor either finds
    // them in open_ or this loop sees stopping_.
    const std::lock_guard lock(mutex_);
    if (stopping_ || server < 0) {
      ::close(client);
      if (server >= 0) ::close(server);
      if (stopping_) return;
      continue;
    }
    open_.push_back(client);
    open_.push_back(server);
    pumps_.emplace_back([this, client, server] { Pump(client, server); });
  }
}

void DroppingProxy::Pump(int client, int server) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    pollfd fds[] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Hang-ups and errors count too: recv then reports them and ends the loop.
    if (fds[0].revents != 0) {
      const ssize_t got = ::recv(client, buffer.data(), buffer.size(), 0);
      if (got <= 0) break;
      const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
      bool drop = false;
      Drop how = Drop::BeforeForwarding;
      std::chrono::microseconds delay{0};
      {
        const std::lock_guard lock(mutex_);
        if (armed_ && chunk.find(marker_) != std::string_view::npos) {
          // Disarming makes one Arm cut at most one connection.
          armed_ = false;
          fired_ = true;
          drop = true;
          how = drop_;
          delay = delay_;
        }
      }
      if (drop) {
        if (how == Drop::AfterForwarding) {
          WriteAll(server, chunk.data(), chunk.size());
          std::this_thread::sleep_for(delay);
        }
        break;
      }
      if (!WriteAll(server, chunk.data(), chunk.size())) break;
    }
    if (fds[1].revents != 0) {
      const ssize_t got = ::recv(server, buffer.data(), buffer.size(), 0);
      if (got <= 0 || !WriteAll(client, buffer.data(), static_cast<std::size_t>(got))) break;
    }
  }
  // Unlisting and closing under one lock keeps the destructor from shutting down a descriptor
  // number already reused.
  const std::lock_guard lock(mutex_);
  for (const int fd : {client, server}) {
    open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
    ::close(fd);
  }
}

}  // namespace postgres_test
