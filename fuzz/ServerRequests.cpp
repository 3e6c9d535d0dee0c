/*
 * Cuts the input into requests and sends them in order to one server over one in-memory store, so
 * a later request meets what earlier ones changed. A request may be refused with a RequestError or
 * StoreError, whose message is then checked; other exceptions end the run. Texts in answers are
 * checked cell by cell, and an accepted reply is read back from the store. The store is a new copy
 * for each input, so one input cannot influence the next.
 */
#include "fuzz/ServerRequests.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/ByteReader.h"
#include "fuzz/Finding.h"
#include "fuzz/Utf8.h"
#include "platform/data/DataPacket.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "server/ParameterText.h"
#include "server/demo/DemoData.h"
#include "server/sqlite/SqliteStore.h"

namespace fuzzing {

namespace {

// The ASCII record and unit separators. A record is one byte for the kind, the flag, a unit
// separator, for a profile request also the request code and another unit separator, and then the
// parameters.
constexpr char kRecordSeparator = '\x1e';
constexpr char kFieldSeparator = '\x1f';
// Requests after the 32nd are ignored, which bounds the time of one run.
constexpr std::size_t kMaxRequests = 32;
// A refusal quotes a short prefix of a value; with the engine's detail a
// message stays well below this.
constexpr std::size_t kMaxMessageBytes = 1024;

void Require(bool promise, const std::string& what) {
  if (!promise) throw Finding(what);
}

void CheckMessage(const vcl::Exception& error) {
  const std::string_view message = error.what();
  Require(!message.empty(), "an empty refusal");
  Require(IsUtf8(message), "a refusal that is not UTF-8: " + std::string(message));
  // The limit is in bytes, not characters: 341 three-byte characters make 1023 bytes and pass, one
  // more is a finding.
  Require(message.size() <= kMaxMessageBytes,
          "a refusal of " + std::to_string(message.size()) + " bytes");
}

void CheckPacketText(const vcl::DataPacket& packet) {
  for (std::size_t column = 0; column < packet.ColumnCount(); ++column) {
    const vcl::FieldType type = packet.Columns()[column].type;
    if (type != vcl::FieldType::String && type != vcl::FieldType::Memo) continue;
    for (std::size_t row = 0; row < packet.RowCount(); ++row) {
      if (packet.IsNull(row, column)) continue;
      const std::string_view text = packet.Text(row, column);
      Require(IsUtf8(text), "a listed text that is not UTF-8");
      // NUL is valid UTF-8, so the check before does not catch it.
      Require(text.find('\0') == std::string_view::npos, "a listed text holding NUL");
    }
  }
}

// A reply the server accepted is in the store as sent.
void CheckStoredReply(server::SqliteStore& store, const std::string& parameters) {
  // at and stoll throw standard exceptions that RunRequest does not catch, so a server that
  // accepts a reply with a missing or non-numeric id fails the run too.
  const std::vector<std::string> fields = server::SplitParameters(parameters);
  const std::int64_t id = std::stoll(fields.at(protocol::kUpdateEntryId));
  const std::optional<server::StoredEntry> entry = store.FindEntry(id);
  Require(entry.has_value(), "an accepted reply to an entry the store does not have");
  // A null in the store counts as equal to an empty text that was sent.
  Require(entry->answ.value_or("") == fields[protocol::kReply],
          "a reply stored otherwise than sent");
  Require(entry->cityid.value_or("") == fields[protocol::kRegion],
          "a publishing region stored otherwise than sent");
}

void RunRequest(server::SqliteStore& store, server::FeedbackServer& server,
                std::string_view record) {
  ByteReader in({reinterpret_cast<const std::uint8_t*>(record.data()), record.size()});
  const std::uint8_t op = in.Byte();
  // The three letters stand for themselves, which keeps handwritten inputs readable; other bytes
  // are mapped by their remainder, so 'A', which is 65, gives 2 and thus 'S'. An empty record
  // reads as 0 and becomes a query with an empty flag.
  const char kind = op == 'O' || op == 'U' || op == 'S' ? static_cast<char>(op) : "OUS"[op % 3];
  const std::string flag = in.Until(kFieldSeparator);
  const std::string requestCode = kind == 'S' ? in.Until(kFieldSeparator) : std::string();
  // The record was already cut at its separator, so this takes all that is left, further unit
  // separators included.
  const std::string parameters = in.Until(kRecordSeparator);
  try {
    switch (kind) {
      case 'O': {
        const vcl::Variant answer = server.OpenByServerFlag(flag, parameters);
        Require(answer.IsPacket(), "a query answered without a packet");
        CheckPacketText(*answer.AsPacket());
        break;
      }
      case 'U':
        server.UpdateByServerFlag(flag, parameters);
        // Only replies are read back; for other updates the run checks just how they are refused.
        if (flag == protocol::kUpdateFlag) CheckStoredReply(store, parameters);
        break;
      default: {
        const vcl::Variant answer = server.SPShouLi(flag, requestCode, parameters);
        // The order matters: At is reached only once the answer is known to be an array long
        // enough for that index.
        Require(answer.IsArray() && answer.ArrayLength() > protocol::kProfilePacketIndex &&
                    answer.At(protocol::kProfilePacketIndex).IsPacket(),
                "a profile answer without its packet");
        CheckPacketText(*answer.At(protocol::kProfilePacketIndex).AsPacket());
        break;
      }
    }
  } catch (const server::RequestError& error) {
    CheckMessage(error);
  } catch (const server::StoreError& error) {
    CheckMessage(error);
  }
}

// A fresh in-memory store with the demo data: seeded once, then copied page
// by page for each input, which takes a fraction of seeding it anew.
std::unique_ptr<server::SqliteStore> FreshStore() {
  // A function-local static is built on the first call and kept for the life of the process, so
  // later inputs only pay for the copy.
  static const std::unique_ptr<server::SqliteStore> seeded = [] {
    auto demo = server::SqliteStore::Open(":memory:");
    // A fixed day instead of today keeps the demo data, and so a replayed input, the same whenever
    // it runs.
    demo->Seed(server::DemoSeedData(vcl::TDateTime::FromParts(2024, 6, 15)));
    return demo;
  }();
  // Opening ":memory:" again gives a separate, empty database, not the seeded one.
  auto store = server::SqliteStore::Open(":memory:");
  sqlite3_backup* copy = sqlite3_backup_init(store->Handle(), "main", seeded->Handle(), "main");
  // A step of -1 copies all remaining pages at once, so a result other than SQLITE_DONE means the
  // copy is incomplete.
  Require(copy != nullptr && sqlite3_backup_step(copy, -1) == SQLITE_DONE,
          "copying the seeded store failed");
  // Releases the backup object, which has to happen before either connection is closed.
  sqlite3_backup_finish(copy);
  return store;
}

}  // namespace

void RunServerRequests(std::span<const std::uint8_t> input) {
  // Declared before the server, which is given a reference to it, so it is destroyed after the
  // server.
  const auto store = FreshStore();
  server::FeedbackServer server(*store, std::nullopt);
  const std::string_view text(reinterpret_cast<const char*>(input.data()), input.size());
  std::size_t start = 0;
  for (std::size_t count = 0; count < kMaxRequests && start <= text.size(); ++count) {
    // find gives npos for the last record, and min turns that into the end of the text. With 5
    // bytes and a separator at 2, the records are bytes 0 to 1 and 3 to 4; start then becomes 6
    // and the loop ends. Empty input still makes one empty request, and a separator at the very
    // end adds one.
    const std::size_t end = std::min(text.find(kRecordSeparator, start), text.size());
    RunRequest(*store, server, text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace fuzzing
