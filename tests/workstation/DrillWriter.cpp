// Another program writing to the store the stress test's workstations work
// on: an operator's feedback server that lists every entry and replies to
// one of them at random every few milliseconds until its standard input
// ends, and says each reply the store took on standard output
// ("replied ID TEXT").
//
//   drill_writer TARGET WORKER SEED      (WORKER "-": the login's)
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/data/DataPacket.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/store/OpenStore.h"
#include "tests/support/FeedbackRequests.h"

namespace {

constexpr std::string_view kTooOften = "修改过于频繁";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: drill_writer TARGET WORKER SEED\n");
    return 2;
  }
  const std::string worker = argv[2];
  const auto store = server::OpenStore(argv[1]);
  server::FeedbackServer server(*store,
                                worker == "-" ? std::nullopt : std::optional<std::string>(worker));
  std::mt19937 random(static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)));
  const auto inputEnded = [] {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) return false;
    char byte = 0;
    return read(STDIN_FILENO, &byte, 1) <= 0;
  };
  std::vector<std::int64_t> ids;
  const auto list = [&] {
    const vcl::Variant packet = server.OpenByServerFlag(
        std::string(protocol::kQueryFlag), feedback_requests::QueryAll(server.WorkerNo()));
    const vcl::DataPacket& rows = *packet.AsPacket();
    const std::size_t id = *rows.ColumnIndex("id");
    ids.clear();
    for (std::size_t r = 0; r < rows.RowCount(); ++r) {
      ids.push_back(static_cast<std::int64_t>(rows.Number(r, id)));
    }
  };
  list();
  int replies = 0;
  for (int n = 1; !inputEnded(); ++n) {
    if (ids.empty()) return 3;
    const std::int64_t id =
        ids[std::uniform_int_distribution<std::size_t>(0, ids.size() - 1)(random)];
    const std::string text = "writer " + server.WorkerNo() + "-" + std::to_string(n);
    try {
      server.UpdateByServerFlag(std::string(protocol::kUpdateFlag),
                                feedback_requests::Reply(text, "01", server.WorkerNo(), id));
      std::printf("replied %lld %s\n", static_cast<long long>(id), text.c_str());
      std::fflush(stdout);
      ++replies;
    } catch (const server::RequestError&) {
      list();  // changed or deleted since it was listed
    } catch (const server::StoreError& error) {
      // A shared store holds each login to its changes a minute.
      if (std::string_view(error.what()).find(kTooOften) != std::string_view::npos) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        continue;
      }
      std::fprintf(stderr, "error: %s\n", error.what());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::fprintf(stderr, "replies %d\n", replies);
  return 0;
}
