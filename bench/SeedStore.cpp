#include "bench/SeedStore.h"

#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/data/TextRules.h"
#include "server/demo/DemoRegions.h"
#include "server/sqlite/SqliteSchema.h"
#include "server/sqlite/SqliteStore.h"

namespace bench {

namespace {

// Deterministic, so every run measures the same rows.
class Dice {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t Below(std::size_t n) { return Next() % static_cast<std::uint32_t>(n); }

 private:
  std::uint64_t state_ = 20240611;
};

constexpr const char* kOperators[] = {"8001", "8002", "8003", "8004", "8005"};
constexpr const char* kNickHeads[] = {"快乐的", "安静的", "爱笑的", "追风的", "迷路的", "勇敢的"};
constexpr const char* kNickTails[] = {"小鱼", "蜗牛", "星星", "少年", "猫咪", "蒲公英", "云朵"};
// Sentences of a message; one or two make an entry's question.
constexpr const char* kQuestions[] = {
    "上个月的话费比平时多了二十多元，能帮忙查一下是什么费用吗？",
    "家里信号一直不好，在卧室里经常打不出电话，希望能尽快改善。",
    "我想把现在的套餐换成流量多一点的，请问有什么推荐？",
    "营业厅排队时间太长了，建议多开几个窗口。",
    "收到一条积分兑换的短信，不知道是不是真的，请帮忙确认。",
    "手机上网速度最近明显变慢，晚上尤其严重。",
    "我没有订过任何增值业务，为什么每月都扣了信息费？",
    "宽带安装预约了三天还没有人联系我，请帮忙催一下。",
    "请问怎样办理停机保号？近期要出国半年。",
    "充值后余额没有变化，已经过了一个小时了。",
};
constexpr const char* kReplies[] = {
    "经核实，您上月的费用中包含一项按次计费的业务，详单已发送到您的手机，请查收。",
    "您所在区域的网络优化已列入计划，给您带来不便敬请谅解。",
    "您可以登录网上营业厅查看可办理的套餐，也可到就近营业厅咨询办理。",
    "感谢您的宝贵建议，我们会合理安排窗口，缩短您的等候时间。",
    "已为您催办，装维人员将在二十四小时内与您联系上门安装。",
};

std::string CallerNo(std::uint64_t subscriber) {
  char text[16];
  // A multiplier prime to 10^9 makes every subscriber's number different.
  std::snprintf(text, sizeof text, "13%09llu",
                static_cast<unsigned long long>(subscriber * 387420489ULL % 1000000000ULL));
  return text;
}

}  // namespace

server::SeedData BenchSeedData(int entries, vcl::TDateTime today) {
  server::SeedData data;
  data.regions = server::DemoRegionRows();
  for (const char* staffNo : kOperators) {
    data.operators.push_back({staffNo, "值班员", "01", std::string("op") + staffNo});
  }
  Dice dice;
  // Subscribers leave three messages each on average.
  const int subscribers = entries / 3 + 1;
  data.subscribers.reserve(static_cast<std::size_t>(subscribers));
  for (int i = 0; i < subscribers; ++i) {
    data.subscribers.push_back(
        {CallerNo(static_cast<std::uint64_t>(i)),
         std::string(server::DemoCities()[dice.Below(server::kDemoCityCount)].cityid)});
  }
  // Whole seconds from the first day of the range to the end of today.
  const double first = vcl::IncMonth(today, -1).Value();
  const auto seconds = static_cast<std::uint32_t>((today.Value() + 1 - first) * 86400);
  data.entries.reserve(static_cast<std::size_t>(entries));
  for (int id = 1; id <= entries; ++id) {
    server::SeedData::Entry& entry = data.entries.emplace_back();
    entry.id = id;
    entry.logdate = vcl::TDateTime(first + dice.Below(seconds) / 86400.0);
    entry.callerno = data.subscribers[dice.Below(static_cast<std::size_t>(subscribers))].callerno;
    std::string nickname = std::string(kNickHeads[dice.Below(std::size(kNickHeads))]) +
                           kNickTails[dice.Below(std::size(kNickTails))];
    std::string question = kQuestions[dice.Below(std::size(kQuestions))];
    if (dice.Below(2) == 0) question += kQuestions[dice.Below(std::size(kQuestions))];
    entry.ques = std::move(question);
    if (dice.Below(2) == 0) {
      entry.answ = "尊敬的【" + nickname + "】：您好，" + kReplies[dice.Below(std::size(kReplies))];
      entry.cityid =
          std::string(server::kDemoRegions[dice.Below(server::kDemoRegions.size())].cityid);
      entry.staffno = kOperators[dice.Below(std::size(kOperators))];
      entry.answdate = entry.logdate;
    }
    entry.nickname = std::move(nickname);
  }
  return data;
}

namespace {

// A fingerprint of the schema a new store gets, so that a store seeded by a
// build with other tables or indexes is not reused.
std::uint64_t SchemaFingerprint() {
  const auto store = server::SqliteStore::Open(":memory:");
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(store->Handle(), "SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL", -1,
                     &select, nullptr);
  std::uint64_t hash = 1469598103934665603ULL;  // FNV-1a
  while (sqlite3_step(select) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
    for (const char* c = text; *c != '\0'; ++c)
      hash = (hash ^ static_cast<unsigned char>(*c)) * 1099511628211ULL;
  }
  sqlite3_finalize(select);
  return hash;
}

}  // namespace

std::string SeededStore(const std::string& cacheDir, int entries) {
  const vcl::TDateTime today = vcl::Date();
  const vcl::TDateTime::Parts day = today.Decode();
  char name[128];
  std::snprintf(
      name, sizeof name, "store-v%d-%016llx-%d-%04d%02d%02d.sqlite", server::sqlite::kSchemaVersion,
      static_cast<unsigned long long>(SchemaFingerprint()), entries, day.year, day.month, day.day);
  const std::filesystem::path path = std::filesystem::path(cacheDir) / name;
  if (std::filesystem::exists(path)) return path.string();

  // Seeded under another name and renamed when complete, so a run cut short
  // leaves no half-filled store behind for the next one.
  std::filesystem::create_directories(cacheDir);
  const std::filesystem::path partial = path.string() + ".partial";
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(partial.string() + suffix);
  {
    const auto store = server::SqliteStore::Open(partial.string());
    store->Seed(BenchSeedData(entries, today));
  }  // closing the last connection folds the write-ahead log into the file
  std::filesystem::rename(partial, path);
  return path.string();
}

void EntryKeeper::PutBack() {
  if (kept_ == 0) return;
  store_.Restore(std::exchange(kept_, 0));
}

}  // namespace bench
