// The feedback list's query path at 1,000 to 1,000,000 entries, through the
// built module driven as the workstation drives it, beside its floor (the
// same rows read flat) and its peer (QSqlQueryModel behind a QTableView).
//
//   bench_query_path [--entries=1000,10000,100000,1000000] [--pg-entries=1000000]
//                    [--module=UserIdea.so] [benchmark flags]
// --pg-entries= (empty) leaves the PostgreSQL store out.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QProcess>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ListQuery.h"
#include "bench/ModuleWindow.h"
#include "bench/PacketCopy.h"
#include "bench/PostgresQuery.h"
#include "bench/ProcessMemory.h"
#include "bench/SeedStore.h"
#include "bench/SqlModelPeer.h"
#include "platform/data/ClientDataSet.h"
#include "protocol/ListShape.h"
#include "server/sqlite/SqliteStore.h"

namespace bench {
namespace {

constexpr std::string_view kIdField = protocol::Name(protocol::feedback_list::kId);

// Defaults come from build-time macros; --module replaces the module path.
std::string g_cacheDir = BENCH_STORE_DIR;
QString g_modulePath = QStringLiteral(USERIDEA_MODULE);

// What one size's benchmarks share: the seeded store, the window over it,
// the list's SQL as the server ran it and the flat copy of its rows.
struct SizeSetup {
  int entries = 0;
  std::string storePath;
  std::unique_ptr<ModuleWindow> window;
  std::string listSql;    // as the store ran it
  std::string joinedSql;  // with the region name joined in
  std::unique_ptr<FlatTable> flat;
};

// 1000 rows give 用户心语共1000条.
QString ExpectedCaption(int rows) { return QStringLiteral("用户心语共%1条").arg(rows); }

// The caption serves as the window's own row count, so a query that listed too few or too many
// entries fails instead of giving a flattering time.
void CheckCaption(ModuleWindow& window, int rows) {
  if (window.Caption() != ExpectedCaption(rows)) {
    throw std::runtime_error("caption is " + window.Caption().toStdString() + ", expected " +
                             ExpectedCaption(rows).toStdString());
  }
}

// The setup of the size being measured; released before the application goes.
std::unique_ptr<SizeSetup> g_setup;

// Keeps one size alive at a time. Benchmarks of the same size share the window, while another size
// first frees the old setup and then builds its own. The returned reference is therefore good
// until a call for a different size, or until PgSetupFor releases this setup.
SizeSetup& Setup(int entries) {
  std::unique_ptr<SizeSetup>& setup = g_setup;
  if (setup && setup->entries == entries) return *setup;
  setup.reset();
  auto next = std::make_unique<SizeSetup>();
  next->entries = entries;
  next->storePath = SeededStore(g_cacheDir, entries);
  next->window = std::make_unique<ModuleWindow>(next->storePath, g_modulePath);
  next->window->Open();
  // The query button is pressed under the trace, which both loads the list and yields the SQL. The
  // window must already be open, or there would be no button to press.
  next->listSql = CaptureListSql(
      [&](const std::function<void(sqlite3*)>& onDb) {
        next->window->OnStore([&](server::Store& store) {
          // The cast to a reference throws std::bad_cast if the store behind the window is not
          // SQLite.
          onDb(dynamic_cast<server::SqliteStore&>(store).Handle());
        });
      },
      [&] { next->window->PressQuery(); });
  next->window->CheckQuiet();
  CheckCaption(*next->window, entries);
  next->joinedSql = JoinedListSql(next->listSql);
  next->flat = std::make_unique<FlatTable>(next->storePath, next->joinedSql);
  // Published only when complete: if a step above throws, g_setup stays empty and the next call
  // builds afresh.
  setup = std::move(next);
  return *setup;
}

// Medians in milliseconds (or the figure a benchmark reports) per metric and size.
std::map<std::string, std::map<int, double>>& Results() {
  static std::map<std::string, std::map<int, double>> results;
  return results;
}

// Takes a copy, so sorting does not disturb the caller's order. {3, 1, 2} gives 2, {4, 1, 3, 2}
// gives (2 + 3) / 2 = 2.5, and an empty vector gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

using Clock = std::chrono::steady_clock;

// Runs the benchmark's iterations: `prepare` untimed, `body` timed; keeps the median.
template <class Prepare, class Body>
void Timed(benchmark::State& state, const char* metric, Prepare&& prepare, Body&& body) {
  const int entries = static_cast<int>(state.range(0));
  std::vector<double> times;
  try {
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
      // Outside the clock, so restoring state for the next run does not count towards the figure.
      prepare();
      const auto start = Clock::now();
      body();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      // The library uses this time because Register asks for manual time; without UseManualTime
      // the untimed preparation would be reported too.
      state.SetIterationTime(seconds);
      times.push_back(seconds * 1e3);
    }
  } catch (const std::exception& error) {
    // A failure in either function skips the benchmark and returns before a median is stored, so
    // the summary shows 0 for this metric and size unless an earlier run stored one.
    state.SkipWithError(error.what());
    return;
  }
  const double median = Median(times);
  Results()[metric][entries] = median;
  state.counters["median_ms"] = median;
}

void Nothing() {}

void BM_FlatFloor(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  Timed(state, "floor", Nothing, [&] {
    std::vector<FlatRow> rows = s.flat->Read();
    // Keeps the compiler from dropping a read whose rows are otherwise barely used.
    benchmark::DoNotOptimize(rows.data());
    if (static_cast<int>(rows.size()) != s.entries) throw std::runtime_error("floor lost rows");
  });
}

void BM_StoreSelect(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  // A connection of its own lets the SELECT run on this thread, with neither the store's thread
  // nor the window taking part.
  const StoreConnection store(s.storePath);
  Timed(state, "store_select", Nothing, [&] {
    // Uses listSql, not joinedSql: this is the statement as the store ran it, before the region
    // name is added.
    std::vector<FlatRow> rows = ReadRows(store.Handle(), s.listSql);
    benchmark::DoNotOptimize(rows.data());
  });
}

void BM_QueryButton(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  Timed(state, "query", Nothing, [&] {
    s.window->PressQuery();
    // Part of the timed body, but it just compares two short strings; it proves that the click
    // really listed every entry.
    CheckCaption(*s.window, s.entries);
  });
  s.window->CheckQuiet();
}

void BM_DeleteAndReload(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  // Put back through a connection of its own: the window's is its store thread's.
  const std::unique_ptr<server::SqliteStore> own = server::SqliteStore::Open(s.storePath);
  EntryKeeper keeper(*own);
  // False until an entry has been handed to the keeper, so the first preparation does not put back
  // something never taken.
  bool kept = false;
  Timed(
      state, "delete",
      [&] {
        if (kept) keeper.PutBack();
        vcl::TClientDataSet& list = s.window->List();
        // Picks the middle of the list as now loaded. With 1000 entries the first round deletes
        // record 500 and leaves 999 shown; the next preparation restores the store to 1000 while
        // the window still shows 999, so record 499 is deleted and the reload again shows 999.
        list.SetRecNo(list.RecordCount() / 2);
        // The entry has to be kept before the timed delete, as afterwards it is gone from the
        // store.
        keeper.Keep(std::stoll(list.FieldByName(kIdField).AsString()));
        kept = true;
      },
      [&] {
        s.window->DeleteCurrent();
        // One less than the seeded number in every round, because the preparation put the previous
        // entry back.
        CheckCaption(*s.window, s.entries - 1);
      });
  // The last delete has no following preparation, so its entry is put back here; later benchmarks
  // of this size expect the full count.
  if (kept) keeper.PutBack();
  s.window->CheckQuiet();
  s.window->PressQuery();  // the list as seeded again
}

void BM_SqlModelPeer(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  SqlModelPeer peer(QString::fromStdString(s.storePath), QString::fromStdString(s.joinedSql));
  // The peer is emptied outside the clock, so each timed Load fetches the rows anew.
  Timed(
      state, "peer", [&] { peer.Clear(); },
      [&] {
        if (peer.Load() != s.entries) throw std::runtime_error("the peer lost rows");
      });
}

void BM_Step(benchmark::State& state, bool paint) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  vcl::TClientDataSet& list = s.window->List();
  // Starts in the middle, away from both ends of the list. max keeps the record number at 1 or
  // more: a list of one entry would otherwise give 1 / 2 = 0.
  list.SetRecNo(std::max(1, list.RecordCount() / 2));
  // Paints the jump to the middle now, so that its cost does not fall on the first step.
  s.window->Paint();
  bool down = true;
  Timed(
      state, paint ? "step_painted" : "step", [] {},
      [&] {
        s.window->Step(down, paint);
        // Down and up by turns keep the cursor on two neighbouring rows, for 1000 entries 500 and
        // 501, however many iterations run.
        down = !down;
      });
}

// The delete's return: a bookmark taken before a reload in which its row
// moved, `shift` rows up.
void BM_BookmarkReturn(benchmark::State& state, bool far) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  vcl::TClientDataSet& list = s.window->List();
  // Held through the whole benchmark, since the list's data is swapped in every round and the
  // original rows are needed again.
  const vcl::DataPacketPtr loaded = list.Data();
  const std::size_t rows = loaded->RowCount();
  const std::size_t shift = far ? rows / 2 : 1;
  std::vector<std::size_t> order(rows);
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Rotating left moves rows up and wraps the first ones to the end. For six rows a shift of 1
  // gives 1 2 3 4 5 0, and a shift of 3 gives 3 4 5 0 1 2.
  std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(shift), order.end());
  const vcl::DataPacketPtr moved = CopyRows(*loaded, order);
  // Of 1000 rows, record 998 is marked; after the rotation it is record 997 for the near case and
  // 498 for the far one.
  const int mark = static_cast<int>(rows) - 2;  // near the end, so a shift of half still fits
  std::string markedId;
  vcl::TBookmark bookmark;
  Timed(
      state, far ? "bookmark_far" : "bookmark",
      [&] {
        // The order matters: the bookmark has to be taken on the original rows and the moved
        // packet set after it, so that the timed part searches data in which the row is no longer
        // where it was.
        list.SetData(loaded);
        list.SetRecNo(mark);
        markedId = list.FieldByName(kIdField).AsString();
        bookmark = list.GetBookmark();
        list.SetData(moved);
      },
      [&] {
        // The id is compared as well, because landing on some row is not enough; it must be the
        // marked one.
        if (!list.GotoBookmark(bookmark) || list.FieldByName(kIdField).AsString() != markedId) {
          throw std::runtime_error("the bookmark did not find its row");
        }
      });
  // Leaves the list as loaded for the benchmarks that share this window.
  list.SetData(loaded);
}

// Memory held for the loaded list (resident, freed memory handed back first
// on both sides so only live memory counts) against the raw bytes of its
// values; the same for the peer.
void BM_Memory(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  double listRatio = 0, packetRatio = 0, peerRatio = 0, rawMb = 0;
  try {
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
      // A filter that matches no entry, which the caption check below confirms. The baseline is
      // thus the same window with an empty list, so the later difference is the rows' own cost.
      s.window->SetPhoneFilter(QStringLiteral("0"));
      s.window->PressQuery();
      CheckCaption(*s.window, 0);
      // Returns free heap pages to the system; otherwise memory left from an earlier, larger list
      // would hide in the baseline and make the growth look too small.
      malloc_trim(0);
      const auto empty = static_cast<double>(ResidentAnonBytes());
      s.window->SetPhoneFilter(QString());
      s.window->PressQuery();
      CheckCaption(*s.window, s.entries);
      malloc_trim(0);
      const auto loaded = static_cast<double>(ResidentAnonBytes());
      const vcl::DataPacketPtr& packet = s.window->List().Data();
      const auto raw = static_cast<double>(packet->ValueBytes());
      rawMb = raw / 1e6;
      // Growth per byte of values: if 200 MB of raw values raise the resident memory by 300 MB,
      // the ratio is 1.5.
      listRatio = (loaded - empty) / raw;
      packetRatio = static_cast<double>(packet->MemoryBytes()) / raw;

      SqlModelPeer peer(QString::fromStdString(s.storePath), QString::fromStdString(s.joinedSql));
      malloc_trim(0);
      // Taken after the peer is built and with the window's list still loaded, so the difference
      // below is what Load adds.
      const auto before = static_cast<double>(ResidentAnonBytes());
      peer.Load();
      malloc_trim(0);
      peerRatio = (static_cast<double>(ResidentAnonBytes()) - before) / raw;
    }
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  const int entries = s.entries;
  // Stored directly, since Timed records times and these figures are sizes and ratios.
  Results()["raw_mb"][entries] = rawMb;
  Results()["list_mem"][entries] = listRatio;
  Results()["packet_mem"][entries] = packetRatio;
  Results()["peer_mem"][entries] = peerRatio;
  state.counters["raw_MB"] = rawMb;
  state.counters["list_per_raw"] = listRatio;
  state.counters["packet_per_raw"] = packetRatio;
  state.counters["peer_per_raw"] = peerRatio;
}

// Resident memory of a fresh workstation process before the feedback window
// opens and after it has listed every entry and closed again.
void BM_MemoryAfterClose(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  double anonRatio = 0, totalRatio = 0, peakMb = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // A fresh process is needed because this one's heap has already been grown by earlier
    // benchmarks. The child is this same program; --rss-probe sends main into RssProbe instead of
    // the benchmarks.
    QProcess probe;
    probe.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--module=%1").arg(g_modulePath),
                 QStringLiteral("--rss-probe=%1").arg(QString::fromStdString(s.storePath)),
                 QStringLiteral("--rss-entries=%1").arg(s.entries)});
    // Waits without a time limit, as large lists take long. A non-zero exit brings the child's
    // error text into the report.
    if (!probe.waitForFinished(-1) || probe.exitCode() != 0) {
      state.SkipWithError(
          ("the probe failed: " + probe.readAllStandardError().toStdString()).c_str());
      return;
    }
    std::istringstream figures(probe.readAllStandardOutput().toStdString());
    double anonBefore = 0, anonAfter = 0, totalBefore = 0, totalAfter = 0, anonOpen = 0;
    // Has to follow the order RssProbe prints: the three anonymous figures (before, open, after),
    // then the two totals. The variables above are declared in a different order.
    figures >> anonBefore >> anonOpen >> anonAfter >> totalBefore >> totalAfter;
    // 1.0 means that closing gave everything back; 60 MB before and 63 MB after give 1.05.
    anonRatio = anonAfter / anonBefore;
    totalRatio = totalAfter / totalBefore;
    peakMb = anonOpen / 1e6;
    state.counters["anon_before_MB"] = anonBefore / 1e6;
    state.counters["anon_open_MB"] = anonOpen / 1e6;
    state.counters["anon_after_MB"] = anonAfter / 1e6;
    state.counters["total_before_MB"] = totalBefore / 1e6;
    state.counters["total_after_MB"] = totalAfter / 1e6;
  }
  Results()["rss_after"][s.entries] = anonRatio;
  Results()["rss_total_after"][s.entries] = totalRatio;
  Results()["rss_open_mb"][s.entries] = peakMb;
}

// The child side of BM_MemoryAfterClose; prints the figures on standard output.
int RssProbe(const std::string& storePath, int entries) {
  ModuleWindow window(storePath, g_modulePath);
  // Read once the workstation is up but before the feedback window opens, so the ratios show what
  // that window leaves behind.
  const std::size_t anonBefore = ResidentAnonBytes();
  const std::size_t totalBefore = ResidentBytes();
  window.Open();
  window.PressQuery();
  CheckCaption(window, entries);
  const std::size_t anonOpen = ResidentAnonBytes();
  window.Close();
  // The last anonymous and total figures are read here, after Close. The parent parses standard
  // output from its start, so other text printed earlier would spoil the numbers.
  std::printf("%zu %zu %zu %zu %zu\n", anonBefore, anonOpen, ResidentAnonBytes(), totalBefore,
              ResidentBytes());
  return 0;
}

// The list's texts a find reads and the nicknames a sort orders, in plain
// containers: what the find and sort floors work on.
struct PlainEntries {
  std::vector<std::array<std::string, 4>> found;  // message, reply, nickname, number
  std::vector<std::string> nicknames;
};

PlainEntries ReadPlainEntries(SizeSetup& s) {
  namespace list = protocol::feedback_list;
  PlainEntries plain;
  std::vector<FlatRow> rows = s.flat->Read();
  plain.found.reserve(rows.size());
  plain.nicknames.reserve(rows.size());
  for (FlatRow& row : rows) {
    // The nickname is copied first, because the next statement moves it out of the row.
    plain.nicknames.push_back(row.cells[list::kNickname]);
    plain.found.push_back({std::move(row.cells[list::kQues]), std::move(row.cells[list::kAnsw]),
                           std::move(row.cells[list::kNickname]),
                           std::move(row.cells[list::kCallerNo])});
  }
  return plain;
}

// What the operator types, one keystroke each: a phrase of the messages (a
// Chinese character per keystroke, as an input method commits them), then
// a subscriber's number digit by digit.
std::vector<std::vector<QString>> Typed(const std::string& number) {
  std::vector<std::vector<QString>> words(2);
  // One QChar is one keystroke here: these four characters each fit in a single UTF-16 unit. With
  // an 11-digit number an iteration makes 4 + 11 = 15 keystrokes.
  for (const QChar c : QStringLiteral("宽带安装")) words[0].emplace_back(c);
  for (const char c : number) words[1].push_back(QString(QChar::fromLatin1(c)));
  return words;
}

// How many entries hold `text` in one of the four fields, found the plain way.
std::size_t CountHolding(const PlainEntries& plain, const std::string& text) {
  std::size_t count = 0;
  for (const auto& entry : plain.found) {
    for (const std::string& field : entry) {
      if (field.find(text) != std::string::npos) {
        ++count;
        // An entry counts once even if several of its fields hold the text, as it would fill one
        // row of the list.
        break;
      }
    }
  }
  return count;
}

// Written by BM_FindTyping and read by BM_FindFloor, so both type the same text. If it were still
// empty, the floor would search for the phrase alone.
std::string g_findNumber;  // the number typed, the first entry's

// One keystroke in the find box after another, each until the window is
// painted; the per-keystroke median and the slowest keystroke are kept.
void BM_FindTyping(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  namespace list = protocol::feedback_list;
  std::vector<double> keys;
  try {
    // Moves to the first record so that the number read next is the first entry's.
    s.window->List().First();
    g_findNumber = s.window->List().FieldByName(protocol::Name(list::kCallerNo)).AsString();
    const std::vector<std::vector<QString>> words = Typed(g_findNumber);
    s.window->OpenFind();
    // The same entries read from the flat table, used below to check the find box against an
    // independent search.
    const PlainEntries plain = ReadPlainEntries(s);
    // The results are compared during the first iteration alone; later ones repeat the same
    // keystrokes.
    bool checked = false;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
      double total = 0;
      for (const auto& word : words) {
        // Each word starts from the whole list. The clearing is not timed.
        s.window->ClearFind();
        QString typed;
        for (const QString& key : word) {
          // Grows with the keystrokes, so after the third key the comparison searches for 宽带安.
          typed += key;
          const auto start = Clock::now();
          s.window->TypeInFind(key);
          const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
          total += seconds;
          keys.push_back(seconds * 1e3);
          // Runs after the clock is read, so the slow plain search does not enter the keystroke's
          // time.
          if (!checked && static_cast<std::size_t>(s.window->List().RecordCount()) !=
                              CountHolding(plain, typed.toStdString())) {
            throw std::runtime_error("the find box found other entries than the plain search");
          }
        }
      }
      checked = true;
      // The sum of the keystrokes alone, without clearing and checking.
      state.SetIterationTime(total);
    }
    s.window->ClearFind();
    s.window->CheckQuiet();
  } catch (const std::exception& error) {
    state.SkipWithError(error.what());
    return;
  }
  Results()["find_key"][s.entries] = Median(keys);
  // Needs at least one keystroke, which the fixed phrase provides in every iteration. The maximum
  // is kept beside the median because one slow key is felt even when most are quick.
  Results()["find_key_max"][s.entries] = *std::max_element(keys.begin(), keys.end());
  state.counters["key_median_ms"] = Median(keys);
}

// The floor: every keystroke searches every entry's four texts again with
// std::string::find, in plain containers, with nothing shown.
void BM_FindFloor(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  // Read before the loop, so that copying the texts is not part of the search time.
  const PlainEntries plain = ReadPlainEntries(s);
  std::vector<double> keys;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    double total = 0;
    for (const auto& word : Typed(g_findNumber)) {
      std::string typed;
      for (const QString& key : word) {
        // Converted to UTF-8, the form in which the plain texts are searched byte by byte.
        typed += key.toStdString();
        const auto start = Clock::now();
        // The count itself is not used; without this the compiler could leave the search out.
        benchmark::DoNotOptimize(CountHolding(plain, typed));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        total += seconds;
        keys.push_back(seconds * 1e3);
      }
    }
    state.SetIterationTime(total);
  }
  Results()["find_floor"][s.entries] = Median(keys);
  Results()["find_floor_max"][s.entries] = *std::max_element(keys.begin(), keys.end());
}

// The position in the grid, counted from 0, as ClickTitle takes it; it is not the field number
// protocol::feedback_list::kNickname.
constexpr int kNicknameTitle = 1;  // the list's 呢称 column

// A click on the 呢称 title, until the window is painted: ascending and
// descending by turns.
void BM_SortTitle(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  const std::string_view nickname = protocol::Name(protocol::feedback_list::kNickname);
  Timed(state, "sort", Nothing, [&] {
    s.window->ClickTitle(kNicknameTitle);
    vcl::TClientDataSet& list = s.window->List();
    // Checks the field sorted by and that no entry went missing.
    if (list.IndexFieldName() != nickname || list.RecordCount() != s.entries) {
      throw std::runtime_error("the click did not sort the list by nickname");
    }
  });
  s.window->CheckQuiet();
}

// The floor: std::stable_sort of the row numbers by the nicknames in plain
// containers, by turns ascending and descending.
void BM_SortFloor(benchmark::State& state) {
  SizeSetup& s = Setup(static_cast<int>(state.range(0)));
  const std::vector<std::string> nicknames = ReadPlainEntries(s).nicknames;
  std::vector<std::uint32_t> order(nicknames.size());
  bool down = false;
  // The row numbers are reset outside the clock, so each sort starts from the unsorted list and
  // not from the result of the last one, which would be far cheaper.
  Timed(
      state, "sort_floor", [&] { std::iota(order.begin(), order.end(), std::uint32_t{0}); },
      [&] {
        if (down) {
          // Descending compares with > instead of reversing the ascending result, so equal
          // nicknames keep their order. For b, a, b ascending gives 1 0 2 and descending 0 2 1.
          std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return nicknames[a] > nicknames[b];
          });
        } else {
          std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return nicknames[a] < nicknames[b];
          });
        }
        down = !down;
        benchmark::DoNotOptimize(order.data());
      });
}

// The PostgreSQL store: one server for the run, a database per size.
struct PgSetup {
  int entries = 0;
  std::unique_ptr<ModuleWindow> window;
  BenchPostgres::Statement list;
  std::unique_ptr<PgFloor> floor;
};
// Started at the first PostgreSQL benchmark and kept for all sizes. It has to outlive g_pgSetup,
// whose window and floor are connected to it.
std::unique_ptr<BenchPostgres> g_postgres;
std::unique_ptr<PgSetup> g_pgSetup;

// The PostgreSQL counterpart of Setup, with the same rule: one size is alive at a time, and the
// reference ends with the next size.
PgSetup& PgSetupFor(int entries) {
  if (g_pgSetup && g_pgSetup->entries == entries) return *g_pgSetup;
  g_setup.reset();  // one workstation at a time
  g_pgSetup.reset();
  // Created on first use, so a run without PostgreSQL sizes starts no server.
  if (!g_postgres) g_postgres = std::make_unique<BenchPostgres>();
  auto next = std::make_unique<PgSetup>();
  next->entries = entries;
  const std::string conninfo = g_postgres->SeededStore(entries);
  next->window = std::make_unique<ModuleWindow>(conninfo, g_modulePath);
  next->window->Open();
  next->window->PressQuery();
  next->window->CheckQuiet();
  CheckCaption(*next->window, entries);
  // Must come after PressQuery, as it reports the list statement the session ran last.
  next->list = g_postgres->LastListStatement();
  next->floor = std::make_unique<PgFloor>(conninfo);
  g_pgSetup = std::move(next);
  return *g_pgSetup;
}

void BM_PgFloor(benchmark::State& state) {
  PgSetup& s = PgSetupFor(static_cast<int>(state.range(0)));
  Timed(state, "pg_floor", Nothing, [&] {
    // Replays the captured statement with its parameters through libpq, so both sides ask the
    // server for the same rows.
    std::vector<PgFlatRow> rows = s.floor->Read(s.list);
    benchmark::DoNotOptimize(rows.data());
    if (static_cast<int>(rows.size()) != s.entries) throw std::runtime_error("libpq lost rows");
  });
}

void BM_PgQueryButton(benchmark::State& state) {
  PgSetup& s = PgSetupFor(static_cast<int>(state.range(0)));
  Timed(state, "pg_query", Nothing, [&] {
    s.window->PressQuery();
    CheckCaption(*s.window, s.entries);
  });
  s.window->CheckQuiet();
}

// Iterations by size: fewer for the slow, large runs.
int Iterations(int entries, int atThousand) {
  // Fewer rounds as the size grows, but never fewer than the floor given by max. 90 becomes 90,
  // 45, 11 and 3 at 1,000, 10,000, 100,000 and 1,000,000 entries; 20 becomes 20, 10, 2 and 1,
  // where 20 / 30 alone would give 0.
  if (entries >= 1'000'000) return std::max(1, atThousand / 30);
  if (entries >= 100'000) return std::max(2, atThousand / 8);
  if (entries >= 10'000) return std::max(3, atThousand / 2);
  return atThousand;
}

// Adds every SQLite benchmark of one size before the next size begins. They run in this order, so
// Setup seeds and opens once per size instead of once per benchmark.
void Register(int entries) {
  const auto add = [&](const char* name, auto function, int atThousand) {
    benchmark::RegisterBenchmark(name, function)
        ->Arg(entries)
        ->Iterations(Iterations(entries, atThousand))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  };
  add("FlatFloor", BM_FlatFloor, 90);
  add("StoreSelect", BM_StoreSelect, 90);
  add("QueryButton", BM_QueryButton, 90);
  add("DeleteAndReload", BM_DeleteAndReload, 90);
  add("SqlModelPeer", BM_SqlModelPeer, 60);
  // The lambdas fix the extra argument, since a registered function receives the state alone.
  // Steps are very short, hence the higher count.
  add(
      "Step", [](benchmark::State& state) { BM_Step(state, false); }, 400);
  add(
      "StepPainted", [](benchmark::State& state) { BM_Step(state, true); }, 400);
  add(
      "BookmarkReturn", [](benchmark::State& state) { BM_BookmarkReturn(state, false); }, 90);
  add(
      "BookmarkReturnFar", [](benchmark::State& state) { BM_BookmarkReturn(state, true); }, 90);
  // One iteration and no manual time: these two report counters, and their run time is of no
  // interest.
  benchmark::RegisterBenchmark("Memory", BM_Memory)->Arg(entries)->Iterations(1);
  benchmark::RegisterBenchmark("MemoryAfterClose", BM_MemoryAfterClose)
      ->Arg(entries)
      ->Iterations(1);
  // Last: they leave the list sorted and the find box open.
  add("FindTyping", BM_FindTyping, 20);
  // Has to follow FindTyping of the same size, which sets the number to type.
  add("FindFloor", BM_FindFloor, 20);
  add("SortTitle", BM_SortTitle, 90);
  add("SortFloor", BM_SortFloor, 90);
}

void RegisterPostgres(int entries) {
  using Function = void (*)(benchmark::State&);
  const std::pair<const char*, Function> benchmarks[] = {{"PgFloor", BM_PgFloor},
                                                         {"PgQueryButton", BM_PgQueryButton}};
  // A base of 60 gives two rounds at 1,000,000 entries.
  for (const auto& [name, function] : benchmarks) {
    benchmark::RegisterBenchmark(name, function)
        ->Arg(entries)
        ->Iterations(Iterations(entries, 60))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

// Looks up without inserting. A metric that was filtered out or skipped gives 0, which the
// summaries print as it is and test for before dividing.
double Get(const char* metric, int entries) {
  const auto& byMetric = Results();
  const auto found = byMetric.find(metric);
  if (found == byMetric.end()) return 0;
  const auto value = found->second.find(entries);
  return value == found->second.end() ? 0 : value->second;
}

void PrintPostgresSummary(const std::vector<int>& sizes) {
  if (sizes.empty()) return;
  std::printf(
      "\nPostgreSQL store, medians in ms.\n"
      "| entries | libpq into plain containers | query → painted | x libpq |\n"
      "|---|---|---|---|\n");
  for (const int n : sizes) {
    const double floor = Get("pg_floor", n);
    const double query = Get("pg_query", n);
    // Above 1 is the cost over plain libpq: 1000 ms against a floor of 400 ms prints 2.50. A
    // missing floor prints 0 instead of dividing by it.
    std::printf("| %d | %.1f | %.1f | %.2f |\n", n, floor, query, floor > 0 ? query / floor : 0);
  }
}

void PrintFindSortSummary(const std::vector<int>& sizes) {
  std::printf(
      "\nFind as one types (per keystroke, until painted) and a title click's sort (until\n"
      "painted), medians in ms, beside their floors in plain containers.\n"
      "| entries | find key | slowest key | find floor | slowest floor | x floor | slowest x "
      "floor | sort | sort floor | x floor |\n"
      "|---|---|---|---|---|---|---|---|---|---|\n");
  for (const int n : sizes) {
    const double key = Get("find_key", n);
    const double keyMax = Get("find_key_max", n);
    const double floor = Get("find_floor", n);
    const double floorMax = Get("find_floor_max", n);
    const double sort = Get("sort", n);
    const double sortFloor = Get("sort_floor", n);
    // Medians are divided by medians and slowest keys by slowest keys, so the two ratios are not
    // mixed.
    std::printf("| %d | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.1f | %.2f |\n", n, key,
                keyMax, floor, floorMax, floor > 0 ? key / floor : 0,
                floorMax > 0 ? keyMax / floorMax : 0, sort, sortFloor,
                sortFloor > 0 ? sort / sortFloor : 0);
  }
}

void PrintSummary(const std::vector<int>& sizes) {
  std::printf(
      "\nMedians in ms; ratios to the flat floor (x floor) and of the peer to the list.\n"
      "| entries | flat floor | store SELECT | query → painted | x floor | delete + reload | "
      "x floor | QSqlQueryModel | peer / list | step | step painted | bookmark | bookmark far | "
      "raw MB | list mem / raw | peer mem / raw | anon RSS after close / before |\n"
      "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
  for (const int n : sizes) {
    const double floor = Get("floor", n);
    const double query = Get("query", n);
    const double remove = Get("delete", n);
    const double peer = Get("peer", n);
    // Header, format and arguments are three parallel lists of 17 columns; a new column has to go
    // into the same place in each.
    std::printf(
        "| %d | %.1f | %.1f | %.1f | %.2f | %.1f | %.2f | %.1f | %.2f | %.3f | %.3f | %.4f | %.4f "
        "| %.1f | %.2f | %.2f | %.3f |\n",
        n, floor, Get("store_select", n), query, floor > 0 ? query / floor : 0, remove,
        floor > 0 ? remove / floor : 0, peer, query > 0 ? peer / query : 0, Get("step", n),
        Get("step_painted", n), Get("bookmark", n), Get("bookmark_far", n), Get("raw_mb", n),
        Get("list_mem", n), Get("peer_mem", n), Get("rss_after", n));
  }
}

// "1000,10000" gives 1000 and 10000 in that order, which is also the order of the runs and of the
// table rows. Empty text gives no sizes.
std::vector<int> ParseSizes(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream list(text);
  std::string item;
  while (std::getline(list, item, ',')) sizes.push_back(std::stoi(item));
  return sizes;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  // Reproducible: the offscreen screen and the C locale's date format.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Set before QApplication is built, since Qt takes its locale from the environment.
  setenv("LC_ALL", "C.UTF-8", 1);
  std::vector<int> sizes = {1'000, 10'000, 100'000, 1'000'000};
  std::vector<int> pgSizes = {1'000'000};
  std::string probeStore;
  int probeEntries = 0;
  // The program name and every argument not recognised below, left for Qt and the benchmark
  // library.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    // rfind from position 0 tests for a prefix. The number given to substr is the prefix's length,
    // here 10 characters, and has to change with it.
    if (arg.rfind("--entries=", 0) == 0) {
      sizes = bench::ParseSizes(arg.substr(10));
    } else if (arg.rfind("--pg-entries=", 0) == 0) {
      pgSizes = arg == "--pg-entries=" ? std::vector<int>{} : bench::ParseSizes(arg.substr(13));
    } else if (arg.rfind("--module=", 0) == 0) {
      bench::g_modulePath = QString::fromStdString(arg.substr(9));
    } else if (arg.rfind("--rss-probe=", 0) == 0) {
      probeStore = arg.substr(12);
    } else if (arg.rfind("--rss-entries=", 0) == 0) {
      probeEntries = std::stoi(arg.substr(14));
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = static_cast<int>(rest.size());
  // QApplication keeps a reference to restCount and removes the arguments it knows, so both
  // variables must live as long as the application; Initialize later sees what is left.
  QApplication app(restCount, rest.data());
  // The child process ends here, after the application exists but before a benchmark is
  // registered. An error goes to standard error with exit code 1, which the parent reports.
  if (!probeStore.empty()) {
    try {
      return bench::RssProbe(probeStore, probeEntries);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      return 1;
    }
  }
  // The SQLite sizes come first; the first PostgreSQL benchmark then releases their window.
  for (const int n : sizes) bench::Register(n);
  for (const int n : pgSizes) bench::RegisterPostgres(n);
  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  // Released by hand because globals would otherwise be destroyed after app, and widgets need a
  // living QApplication. The PostgreSQL window and connection go before the server they use.
  bench::g_setup.reset();
  bench::g_pgSetup.reset();
  bench::g_postgres.reset();
  // Printed after the runs, from the medians gathered in Results, so the tables follow the
  // library's own report.
  bench::PrintSummary(sizes);
  bench::PrintFindSortSummary(sizes);
  bench::PrintPostgresSummary(pgSizes);
  benchmark::Shutdown();
  return 0;
}
