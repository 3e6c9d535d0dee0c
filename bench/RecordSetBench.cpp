/*
 * Times three ways of reading 100,000 generated rows out of an in-memory SQLite table. The
 * benchmarks share one database, filled on first use, and each asks for it before its timed loop
 * so that filling is not measured. FetchAll runs the query and pushes every value into a sink
 * chosen at compile time. Two sinks reduce the values to checksums and give a baseline; the third
 * builds a data packet, which is then loaded into a client data set and walked row by row.
 */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataPacket.h"
#include "platform/data/DateTime.h"
#include "protocol/ListShape.h"

namespace {

constexpr int kRows = 100'000;

constexpr const char* kSelect =
    "SELECT logdate, callerno, id, ques, answ, cityid, nickname, cityname, cityids, staffno "
    "FROM web_faq";

// Row and done results pass too, so the same test serves sqlite3_step. The message comes from the
// connection, so call this before anything else uses that handle.
void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(sqlite3_errmsg(db));
  }
}

// Deterministic filler so every run measures the same rows.
class Filler {
 public:
  std::uint32_t Next() {
    state_ = state_ * 1'664'525U + 1'013'904'223U;
    // The multiplier and increment are odd, so the lowest bit of the state merely alternates;
    // dropping eight low bits keeps such short cycles out of the small remainders callers take.
    // Results stay below 2^24.
    return state_ >> 8;
  }
  // `count` common Chinese characters (three UTF-8 bytes each).
  std::string Chinese(int count) {
    static constexpr std::string_view kChars =
        "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下"
        "过子说"
        "产种面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制"
        "机当使"
        "网速资费套餐流量话费信号宽带营业厅客服办理咨询投诉查询";
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * 3);
    // Every character in kChars must take exactly three bytes: a draw of 5 copies bytes 15 to 17.
    // One shorter character would make all later picks straddle two characters.
    const std::size_t characters = kChars.size() / 3;
    for (int i = 0; i < count; ++i) text.append(kChars.substr(Next() % characters * 3, 3));
    return text;
  }
  std::string Digits(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + Next() % 10);
    return text;
  }

 private:
  std::uint32_t state_ = 20'240'305U;
};

// Takes values below 100 only: 7 gives "07", while 123 would put a non-digit in front.
std::string TwoDigits(std::uint32_t value) {
  return std::string(1, static_cast<char>('0' + value / 10)) + static_cast<char>('0' + value % 10);
}

// 100,000 feedback entries in an in-memory database: about 60 characters of
// message each, half of them answered.
sqlite3* FeedbackDatabase() {
  // Built once, on the first call. The connection stays open afterwards because an in-memory
  // database disappears with it.
  static sqlite3* db = [] {
    sqlite3* handle = nullptr;
    Check(sqlite3_open(":memory:", &handle), handle);
    // The BEGIN at the end puts all the inserts into one transaction, closed by the COMMIT after
    // the loop, instead of one transaction per row.
    Check(sqlite3_exec(handle,
                       "CREATE TABLE web_faq (logdate REAL, callerno TEXT, id INTEGER, ques TEXT,"
                       " answ TEXT, cityid TEXT, nickname TEXT, cityname TEXT, cityids TEXT,"
                       " staffno TEXT);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr),
          handle);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(handle, "INSERT INTO web_faq VALUES (?,?,?,?,?,?,?,?,?,?)", -1,
                             &insert, nullptr),
          handle);
    static constexpr std::array<std::string_view, 13> kCities = {
        "广州", "深圳", "珠海", "汕头", "佛山", "韶关", "河源",
        "梅州", "惠州", "汕尾", "东莞", "中山", "江门"};
    Filler fill;
    const double firstDay = vcl::TDateTime::FromParts(2024, 1, 1).Value();
    for (int row = 0; row < kRows; ++row) {
      // The divisor must equal the number of cities, since the result indexes kCities; adding one
      // gives the ids "01" to "13".
      const std::uint32_t city = fill.Next() % 13;
      const bool answered = row % 2 == 0;
      const std::string callerNo = "13" + fill.Digits(9);
      const std::string ques = fill.Chinese(50 + static_cast<int>(fill.Next() % 21));
      // Drawn even for rows that will store null, so the choice of answered rows does not shift
      // the sequence of later values.
      const std::string answ = fill.Chinese(30 + static_cast<int>(fill.Next() % 31));
      const std::string nickname = fill.Chinese(2 + static_cast<int>(fill.Next() % 5));
      const std::string cityId = TwoDigits(city + 1);
      const std::string staffNo = "10" + fill.Digits(2);
      const auto bindText = [&](int index, std::string_view text) {
        // SQLITE_STATIC means SQLite keeps the pointer and makes no copy, so each bound string
        // must live until the row's step is finished. The strings above last for the whole loop
        // pass.
        sqlite3_bind_text(insert, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
      };
      // A step of 0.0037 days is about 320 seconds, so the rows spread over roughly 370 days.
      sqlite3_bind_double(insert, 1, firstDay + row * 0.0037);
      bindText(2, callerNo);
      sqlite3_bind_int64(insert, 3, row + 1);
      bindText(4, ques);
      if (answered) {
        bindText(5, answ);
        bindText(6, cityId);
        bindText(10, staffNo);
      } else {
        // Resetting a statement keeps its bindings. Without these nulls, an unanswered row would
        // still point at the previous row's strings, which are already destroyed.
        sqlite3_bind_null(insert, 5);
        sqlite3_bind_null(insert, 6);
        sqlite3_bind_null(insert, 10);
      }
      bindText(7, nickname);
      bindText(8, kCities[city]);
      bindText(9, cityId);
      Check(sqlite3_step(insert), handle);
      // A statement that has been stepped must be reset before new values can be bound.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(handle, "COMMIT;", nullptr, nullptr, nullptr), handle);
    return handle;
  }();
  return db;
}

// Steps through every row of kSelect and hands each column's value to the
// sink by the type SQLite holds it in, as a server does.
template <typename Sink>
void FetchAll(Sink& sink) {
  sqlite3* db = FeedbackDatabase();
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr), db);
  const int columns = sqlite3_column_count(select);
  while (sqlite3_step(select) == SQLITE_ROW) {
    for (int column = 0; column < columns; ++column) {
      // The type is asked for before any value is read, because a converting read can leave it
      // undefined.
      switch (sqlite3_column_type(select, column)) {
        case SQLITE_NULL:
          sink.Null();
          break;
        case SQLITE_INTEGER:
        // Integers are passed as doubles too, which is exact up to 2^53 and so for every id here.
        case SQLITE_FLOAT:
          sink.Number(sqlite3_column_double(select, column));
          break;
        default: {
          // The text is fetched before its length, so the length describes the UTF-8 form. The
          // view holds only until the next step, so a sink must copy what it wants to keep.
          const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, column));
          sink.Text(std::string_view(
              text, static_cast<std::size_t>(sqlite3_column_bytes(select, column))));
        }
      }
    }
    sink.EndRow();
  }
  sqlite3_finalize(select);
}

// Takes each value as SQLite hands it over (a text's pointer and length) and
// keeps nothing but a checksum.
struct ChecksumSink {
  void Null() { ++nulls; }
  void Number(double value) { sum += value; }
  void Text(std::string_view text) {
    bytes += text.size();
    // Touches a single byte of the text; the test is needed because back() is undefined on an
    // empty view.
    sum += static_cast<unsigned char>(text.empty() ? 0 : text.back());
  }
  void EndRow() {}
  double sum = 0;
  std::size_t bytes = 0;
  std::size_t nulls = 0;
};

// Reads every byte of every text, as any consumer that copies or converts
// the values must.
struct EveryByteSink {
  void Null() { ++nulls; }
  void Number(double value) { sum += value; }
  void Text(std::string_view text) {
    unsigned bytes = 0;
    // Plain char may be signed, and the cast keeps UTF-8 bytes above 127 from being added as
    // negative numbers.
    for (const char c : text) bytes += static_cast<unsigned char>(c);
    checksum += bytes;
  }
  void EndRow() {}
  double sum = 0;
  std::size_t checksum = 0;
  std::size_t nulls = 0;
};

struct BuilderSink {
  void Null() { builder.AddNull(); }
  void Number(double value) { builder.AddNumber(value); }
  void Text(std::string_view text) { builder.AddText(text); }
  void EndRow() { builder.EndRow(); }
  vcl::DataPacketBuilder builder;
};

// FetchAll delivers values by position, without names, so these columns must stand in the same
// order as those in kSelect.
std::vector<vcl::ColumnDef> FeedbackColumns() {
  return protocol::PacketColumns<vcl::ColumnDef>(protocol::feedback_list::kColumns);
}

// The feedback list's fields as the feedback window declares them: the
// list's columns, and the calculated region name before the replying worker.
void DeclareFields(vcl::TClientDataSet& list) {
  using namespace protocol::feedback_list;
  for (std::size_t column = 0; column < kColumnCount; ++column) {
    // The calculated field is slipped in just before the staff number and borrows its size from
    // the region list's city name. The query returns no such column.
    if (column == kStaffNo) {
      list.AddField({"pubcity", vcl::FieldType::String,
                     protocol::Column(protocol::region_list::kCityName).size, "发布区域", true});
    }
    list.AddField(protocol::FieldOf<vcl::TFieldDef>(kColumns[column]));
  }
}

void BM_SqliteFetch(benchmark::State& state) {
  FeedbackDatabase();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    ChecksumSink sink;
    FetchAll(sink);
    benchmark::DoNotOptimize(sink.sum);
    benchmark::DoNotOptimize(sink.bytes);
  }
  // Counts rows as items, so the reported rate is rows per second.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteFetch)->Unit(benchmark::kMillisecond);

// Differs from the plain fetch only in its sink, so the gap between the two times is the cost of
// reading the text bytes.
void BM_SqliteFetchEveryByte(benchmark::State& state) {
  FeedbackDatabase();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    EveryByteSink sink;
    FetchAll(sink);
    benchmark::DoNotOptimize(sink.sum);
    benchmark::DoNotOptimize(sink.checksum);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_SqliteFetchEveryByte)->Unit(benchmark::kMillisecond);

void BM_FetchIntoRecordSet(benchmark::State& state) {
  FeedbackDatabase();
  vcl::TClientDataSet list("cdsWebFaq");
  DeclareFields(list);
  // Fields are sorted by type once, before timing, so the loop does no lookups or type tests. The
  // calculated region name is a string and is therefore read along with the other texts.
  std::vector<const vcl::TField*> texts;
  std::vector<const vcl::TField*> numbers;
  for (std::size_t i = 0; i < list.FieldCount(); ++i) {
    const vcl::TField& field = list.Fields(i);
    const bool text =
        field.DataType() == vcl::FieldType::String || field.DataType() == vcl::FieldType::Memo;
    (text ? texts : numbers).push_back(&field);
  }
  double memoryRatio = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // Each pass starts with a new builder, so building the packet, loading it and reading it back
    // are all timed.
    BuilderSink sink{vcl::DataPacketBuilder(FeedbackColumns())};
    FetchAll(sink);
    list.SetData(sink.builder.Build());
    double sum = 0;
    std::size_t bytes = 0;
    for (list.First(); !list.Eof(); list.Next()) {
      for (const vcl::TField* field : numbers) sum += field->AsFloat();
      for (const vcl::TField* field : texts) bytes += field->AsStringView().size();
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(bytes);
    const vcl::DataPacketPtr& packet = list.Data();
    // Memory held per byte of actual values: 150 bytes for 100 bytes of values gives 1.5. Every
    // pass loads the same rows, so keeping the last result is enough.
    memoryRatio =
        static_cast<double>(packet->MemoryBytes()) / static_cast<double>(packet->ValueBytes());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.counters["memory_per_value_byte"] = memoryRatio;
  // Read from the packet the last pass left in the list, in units of a million bytes.
  state.counters["value_MB"] = static_cast<double>(list.Data()->ValueBytes()) / 1e6;
}
BENCHMARK(BM_FetchIntoRecordSet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
