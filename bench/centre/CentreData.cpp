/*
 * Builds repeatable Chinese-language test rows for a customer-service message store, plus the
 * operators and reply texts that go with them. Random choices go through Dice, so the order of
 * draws is part of the result: adding, dropping or moving one changes what follows it in that
 * stream. CentreSeedData first creates the subscribers, then the messages that refer back to them
 * by index. CentreOperators and ReplyText run on dice of their own, so calling them does not
 * disturb the seeded rows.
 */
#include "bench/centre/CentreData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string_view>
#include <unordered_set>

namespace centre_bench {

namespace {

constexpr std::uint32_t kSeed = 20261222;
// The subscriber count is entries divided by this, at least one: 1000 entries give 200
// subscribers.
constexpr int kEntriesPerSubscriber = 5;
constexpr unsigned kNoSubscriberPercent = 4;
constexpr unsigned kNicknamePercent = 80;
constexpr int kDaysOfMessages = 365;

// Clauses of messages and replies; texts are strung from them to the drawn
// length, so they read like the real thing at the real sizes.
constexpr std::string_view kMessageClauses[] = {
    "上个月的话费比平时多了二十多元",
    "能帮忙查一下是什么费用吗",
    "家里信号一直不好",
    "在卧室里经常打不出电话",
    "希望能尽快改善",
    "我想把现在的套餐换成流量多一点的",
    "请问有什么推荐",
    "营业厅排队时间太长了",
    "建议多开几个窗口",
    "收到一条积分兑换的短信",
    "不知道是不是真的",
    "手机上网速度最近明显变慢",
    "晚上尤其严重",
    "我没有订过任何增值业务",
    "为什么每月都扣了信息费",
    "出差到外地后一直没有信号",
    "宽带安装预约了三天还没有人联系我",
    "请帮忙催一下",
    "客服热线等了很久才接通",
    "请问怎样办理停机保号",
    "充值后余额没有变化",
    "已经过了一个小时了",
    "这次的营业员服务态度很好",
    "国际漫游的资费能不能再便宜一些",
    "为什么我的流量提醒短信总是晚一天才收到",
    "希望能推出适合学生的优惠套餐",
    "之前打过两次电话都说会有人回电",
    "到现在也没有任何消息",
    "小区里的宽带每到周末就断线",
    "换了新手机以后收不到验证码",
};
constexpr std::string_view kReplyClauses[] = {
    "经核实，您上月的费用中包含一项按次计费的业务",
    "详单已发送到您的手机，请查收",
    "您所在区域的网络优化已列入计划",
    "给您带来不便敬请谅解",
    "您可以登录网上营业厅查看可办理的套餐",
    "也可到就近营业厅咨询办理",
    "感谢您的宝贵建议，我们会认真研究并不断改进",
    "该短信并非我公司发送，请勿点击其中的链接",
    "您的问题已转交技术人员处理，处理结果将以短信方式通知您",
    "相关业务已为您退订，多扣的费用将在下月返还到您的账户",
    "已为您催办，装维人员将在二十四小时内与您联系",
    "我们会在高峰时段增加值班人员",
    "您可携带本人有效证件到营业厅办理",
    "如有疑问，欢迎随时拨打客服热线",
};
constexpr const char* kNicknameHeads[] = {"快乐的", "安静的", "爱笑的",   "追风的",
                                          "迷路的", "勇敢的", "慢半拍的", "会飞的"};
constexpr const char* kNicknameTails[] = {"小鱼",   "蜗牛", "星星", "少年", "猫咪",
                                          "蒲公英", "云朵", "橘子", "过客", "书虫"};
constexpr const char* kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄",
                                     "周", "吴", "徐", "孙", "马", "朱", "胡", "郭"};
constexpr const char* kGivenNames[] = {"伟", "芳", "娜", "敏", "静", "磊", "洋", "艳", "勇",
                                       "军", "杰", "娟", "涛", "明", "超", "霞", "平", "刚"};
constexpr const char* kNumberPrefixes[] = {"130", "131", "135", "136", "137", "138", "139",
                                           "150", "152", "158", "159", "182", "187", "188"};

// Picks with a fixed-seed engine and its own reductions, so the rows are the
// same with every standard library.
class Dice {
 public:
  explicit Dice(std::uint32_t seed) : engine_(seed) {}
  // The count must not be zero, as it is the divisor. The result runs from 0 to count - 1.
  std::uint32_t Below(std::uint32_t count) { return static_cast<std::uint32_t>(engine_() % count); }
  // Uses up one draw whatever the outcome, so changing a percentage does not by itself shift the
  // draws after it.
  bool Percent(unsigned percent) { return Below(100) < percent; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&list)[N]) {
    return list[Below(N)];
  }

 private:
  std::mt19937 engine_;
};

// Clauses joined with Chinese commas to about `chars` characters, closed
// with a full stop or a question mark.
template <std::size_t N>
std::string Sentences(Dice& dice, const std::string_view (&clauses)[N], int chars) {
  std::string text;
  // Counts characters, not bytes, including one for the mark that follows each clause.
  int written = 0;
  while (written < chars) {
    if (!text.empty()) text += dice.Percent(70) ? "，" : "。";
    const std::string_view clause = dice.Pick(clauses);
    text += clause;
    // The clause texts are all Chinese characters and full-width commas, three bytes each in
    // UTF-8. A 45-byte clause therefore counts as 15 + 1 = 16. Text with ASCII in it would be
    // undercounted. The loop stops only after passing the target, so a result can run over by most
    // of a clause.
    written += static_cast<int>(clause.size() / 3) + 1;
  }
  text += dice.Percent(30) ? "？" : "。";
  return text;
}

// Message lengths in characters: most a line or two, some a paragraph, a
// few a long complaint.
int MessageChars(Dice& dice) {
  // The three bands give 12 to 71 characters for 65 in 100, 70 to 199 for 30, and 200 to 399 for
  // the last 5.
  const unsigned kind = dice.Below(100);
  if (kind < 65) return 12 + static_cast<int>(dice.Below(60));
  if (kind < 95) return 70 + static_cast<int>(dice.Below(130));
  return 200 + static_cast<int>(dice.Below(200));
}

int ReplyChars(Dice& dice) { return 25 + static_cast<int>(dice.Below(110)); }

std::string Nickname(Dice& dice) {
  return std::string(dice.Pick(kNicknameHeads)) + dice.Pick(kNicknameTails);
}

std::string Greeting(std::string_view nickname) {
  std::string greeting = "尊敬的【";
  greeting += nickname;
  greeting += "】：您好，";
  return greeting;
}

// Share of answered messages by age: the backlog is the recent weeks.
unsigned AnsweredPercent(double ageDays) {
  // The bounds are exclusive: an age of exactly 7 days already falls in the 60 percent band.
  if (ageDays < 7) return 25;
  if (ageDays < 31) return 60;
  return 96;
}

}  // namespace

const std::vector<CentreRegion>& CentreRegions() {
  // The cities' shares of the subscribers, in the filter's order.
  static constexpr int kWeights[server::kDemoCityCount] = {17, 13, 11, 10, 9, 8, 7,
                                                           6,  5,  5,  4,  3, 2};
  // Built once on the first call and never changed afterwards, so pointers to its elements, such
  // as those CentreSeedData keeps, stay valid.
  static const std::vector<CentreRegion> regions = [] {
    std::vector<CentreRegion> cities;
    for (std::size_t i = 0; i < server::kDemoCityCount; ++i) {
      const server::DemoRegion& city = server::DemoCities()[i];
      cities.push_back({city.cityid, city.cityname, kWeights[i]});
    }
    return cities;
  }();
  return regions;
}

server::SeedData CentreSeedData(std::int64_t entries, vcl::TDateTime now) {
  Dice dice(kSeed);
  server::SeedData data;
  data.regions = server::DemoRegionRows();

  // Subscribers, each region taking its weight's share.
  const std::int64_t subscriberCount = std::max<std::int64_t>(1, entries / kEntriesPerSubscriber);
  // Runs parallel to data.subscribers: the same index gives a subscriber's number and nickname, so
  // both must grow together.
  std::vector<std::string> nicknames;
  std::unordered_set<std::string> taken;
  std::vector<const CentreRegion*> byWeight;
  for (const CentreRegion& r : CentreRegions()) {
    // A region fills as many slots as its weight, so one uniform draw over the slots is a weighted
    // choice. The weights add up to 100; a weight of 17 means 17 slots in 100.
    for (int i = 0; i < r.weight; ++i) byWeight.push_back(&r);
  }
  data.subscribers.reserve(static_cast<std::size_t>(subscriberCount));
  for (std::int64_t i = 0; i < subscriberCount; ++i) {
    const CentreRegion& home = *byWeight[dice.Below(static_cast<std::uint32_t>(byWeight.size()))];
    std::string number;
    // Draws again until the number is new, which keeps subscriber numbers unique.
    do {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%s%08u", dice.Pick(kNumberPrefixes),
                    dice.Below(100'000'000));
      number = digits;
    } while (!taken.insert(number).second);
    // About one subscriber in ten also gets a profile. It copies the number, so it has to come
    // before the move into data.subscribers below.
    if (dice.Percent(10)) {
      std::string name = dice.Pick(kSurnames);
      name += dice.Pick(kGivenNames);
      data.profiles.push_back({number, name, "普通客户", dice.Percent(50) ? "男" : "女", "畅聊卡",
                               std::string(home.cityname) + "城区"});
    }
    data.subscribers.push_back({std::move(number), std::string(home.cityid)});
    nicknames.push_back(Nickname(dice));
  }

  // Entries in arrival order over the year up to now.
  const double last = now.Value();
  const double first = last - kDaysOfMessages;
  data.entries.reserve(static_cast<std::size_t>(entries));
  for (std::int64_t i = 0; i < entries; ++i) {
    server::SeedData::Entry entry;
    entry.id = i + 1;
    const double at =
        first + (last - first) * (static_cast<double>(i) + 0.5) / static_cast<double>(entries);
    // Dates count in days, so this cuts the time down to a whole second (86400 to the day).
    entry.logdate = vcl::TDateTime(std::floor(at * 86400.0) / 86400.0);
    std::string nickname;
    if (dice.Percent(kNoSubscriberPercent)) {
      char digits[16];
      std::snprintf(digits, sizeof digits, "%s%08u", dice.Pick(kNumberPrefixes),
                    dice.Below(100'000'000));
      entry.callerno = digits;
      nickname = Nickname(dice);
    } else {
      const std::uint32_t who = dice.Below(static_cast<std::uint32_t>(data.subscribers.size()));
      entry.callerno = data.subscribers[who].callerno;
      nickname = nicknames[who];
    }
    // Only the stored field is left empty for the other 20 percent; the local nickname stays set,
    // because the greeting of the reply uses it.
    if (dice.Percent(kNicknamePercent)) entry.nickname = nickname;
    entry.ques = Sentences(dice, kMessageClauses, MessageChars(dice));
    // An unanswered entry keeps its reply text, region, worker number and reply date as
    // default-constructed.
    if (dice.Percent(AnsweredPercent(last - at))) {
      entry.answ = Greeting(nickname) + Sentences(dice, kReplyClauses, ReplyChars(dice));
      // One answer in five is published province-wide, the rest evenly over the cities without
      // regard to weight. The 13 must match the number of regions.
      entry.cityid = dice.Percent(20) ? std::string(kProvinceRegion)
                                      : std::string(CentreRegions()[dice.Below(13)].cityid);
      // Gives 8010 to 8099, which stays clear of the benchmark operators' numbers from 8101 up.
      entry.staffno = "80" + std::to_string(10 + dice.Below(90));
      // Replies come 1 to 48 whole hours after the message, capped so that none is dated later
      // than now.
      entry.answdate = vcl::TDateTime(std::min(at + (1.0 + dice.Below(48)) / 24.0, last));
    }
    data.entries.push_back(std::move(entry));
  }
  return data;
}

std::vector<CentreOperator> CentreOperators(int count, int alike) {
  std::vector<CentreOperator> operators;
  Dice dice(kSeed + 1);
  const auto regionCount = static_cast<int>(CentreRegions().size());
  for (int i = 0; i < count; ++i) {
    const std::string staffno = std::to_string(8101 + i);
    // Integer division forms the groups and the remainder wraps round the regions. With alike = 2,
    // operators 0 and 1 get position 1, 2 and 3 get position 2, and 26 is back at 1. alike must
    // not be zero.
    const int position = 1 + (i / alike) % regionCount;
    std::string name = dice.Pick(kSurnames);
    name += dice.Pick(kGivenNames);
    name += dice.Pick(kGivenNames);
    operators.push_back(
        {{staffno, name,
          std::string(CentreRegions()[static_cast<std::size_t>(position - 1)].cityid),
          "centre_" + staffno},
         "pw-" + staffno + "-" + std::to_string(dice.Below(1'000'000)),
         position});
  }
  return operators;
}

std::string ReplyText(std::string_view nickname, std::uint32_t draw) {
  // The draw is the seed itself, so the same nickname and draw give the same reply again.
  Dice dice(draw);
  return Greeting(nickname) + Sentences(dice, kReplyClauses, ReplyChars(dice));
}

}  // namespace centre_bench
