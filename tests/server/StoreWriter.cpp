// Replies to twenty entries of a feedback store in turn, for ever,
// and reports each reply once it is committed, as one line on standard
// output: "<id> <version> <reply text>". Run and killed by the store file tests.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "server/sqlite/SqliteStore.h"
#include "tests/server/EntryIds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: store_writer STORE_FILE\n");
    return 2;
  }
  const auto store = server::SqliteStore::Open(argv[1]);
  const std::vector<std::int64_t> ids = server_test::EntryIds(*store, 20);
  if (ids.empty()) return 3;
  for (std::size_t n = 1;; ++n) {
    const std::int64_t id = ids[(n - 1) % ids.size()];
    const std::optional<server::StoredEntry> entry = store->FindEntry(id);
    if (!entry) return 3;
    const std::string text = "reply " + std::to_string(n);
    const server::ChangeOutcome outcome = store->Reply({id, entry->version, "8001"}, text, "");
    if (outcome.kind != server::ChangeOutcome::Kind::Applied) return 4;
    const std::string line =
        std::to_string(id) + " " + std::to_string(outcome.version) + " " + text + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return 5;
  }
}
