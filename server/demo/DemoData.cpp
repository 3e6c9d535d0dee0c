/*
 * Builds the demo data in memory from fixed lists and a fixed-seed engine, so repeated calls with
 * the same day and prefix return the same data. Subscribers are made first, because the entries
 * pick their authors from them, and the nicknames travel beside them in a vector with matching
 * indexes. Every draw advances the one shared engine, so adding, removing or moving a draw changes
 * what is generated after it.
 */
#include "server/demo/DemoData.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/data/TextRules.h"
#include "server/demo/DemoRegions.h"

namespace server {

namespace {

constexpr std::uint32_t kSeed = 20240611;
constexpr int kSubscriberCount = 150;
constexpr int kEntryCount = 320;
// Ids run without gaps from 1001 to 1320 for the 320 entries.
constexpr std::int64_t kFirstEntryId = 1001;
constexpr unsigned kProfilePercent = 85;
constexpr unsigned kAnsweredPercent = 55;
constexpr unsigned kProvinceWidePercent = 20;

struct OperatorRow {
  const char* staffno;
  const char* name;
  const char* cityid;
};
// These rows are both the operators in the seed data and the pool that answered entries take their
// staffno from, so each such staffno belongs to a seeded operator.
constexpr OperatorRow kOperators[] = {
    {"8001", "林晓雯", "01"}, {"8002", "周建国", "02"}, {"8003", "吴思远", "99"},
    {"8004", "郑雅琴", "05"}, {"8005", "孙立明", "09"},
};

constexpr const char* kNumberPrefixes[] = {
    "130", "131", "132", "133", "134", "135", "136", "137", "138", "139",
    "150", "151", "152", "153", "155", "156", "157", "158", "159", "180",
    "181", "182", "183", "184", "185", "186", "187", "188", "189",
};
constexpr const char* kSurnames[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄",
                                     "周", "吴", "徐", "孙", "马", "朱", "胡", "郭"};
constexpr const char* kGivenNames[] = {"伟", "芳", "娜", "敏", "静", "磊", "洋", "艳", "勇",
                                       "军", "杰", "娟", "涛", "明", "超", "霞", "平", "刚"};
constexpr const char* kSexes[] = {"男", "女"};
constexpr const char* kLevels[] = {"普通客户", "银卡客户", "金卡客户", "钻石卡客户"};
constexpr const char* kBrands[] = {"畅聊卡", "乐享卡", "随心卡", "商旅卡"};
constexpr const char* kCountySuffixes[] = {"城区", "开发区", "东县", "西县", "南县"};
constexpr const char* kNicknameHeads[] = {"快乐的", "安静的", "爱笑的",   "追风的",
                                          "迷路的", "勇敢的", "慢半拍的", "会飞的"};
constexpr const char* kNicknameTails[] = {"小鱼",   "蜗牛", "星星", "少年", "猫咪",
                                          "蒲公英", "云朵", "橘子", "过客", "书虫"};
// Each message with the reply an operator gives it.
struct Exchange {
  const char* question;
  const char* reply;
};
constexpr Exchange kExchanges[] = {
    {"上个月的话费比平时多了二十多元，能帮忙查一下是什么费用吗？",
     "经核实，您上月的费用中包含一项按次计费的业务，详单已发送到您的手机，请查收。"},
    {"家里信号一直不好，在卧室里经常打不出电话，希望能尽快改善。",
     "您所在区域的网络优化已列入计划，给您带来不便敬请谅解。"},
    {"我想把现在的套餐换成流量多一点的，请问有什么推荐？",
     "您可以登录网上营业厅查看可办理的套餐，也可到就近营业厅咨询办理。"},
    {"营业厅排队时间太长了，建议多开几个窗口。",
     "感谢您的宝贵建议，我们会合理安排窗口，缩短您的等候时间。"},
    {"收到一条积分兑换的短信，不知道是不是真的，请帮忙确认。",
     "该短信并非我公司发送，请勿点击其中的链接，积分兑换请以官方渠道为准。"},
    {"手机上网速度最近明显变慢，晚上尤其严重。",
     "您的问题已转交技术人员处理，处理结果将以短信方式通知您。"},
    {"我没有订过任何增值业务，为什么每月都扣了信息费？",
     "经查询，相关业务已为您退订，多扣的费用将在下月返还到您的账户。"},
    {"希望网上营业厅能增加查询详单的功能，现在找起来很不方便。",
     "感谢您的宝贵建议，我们会认真研究并不断改进。"},
    {"出差到外地后一直没有信号，回来后才恢复，这是怎么回事？",
     "可能是当地网络覆盖的原因，我们已将您反映的地点转交相关部门核查。"},
    {"宽带安装预约了三天还没有人联系我，请帮忙催一下。",
     "已为您催办，装维人员将在二十四小时内与您联系上门安装。"},
    {"客服热线等了很久才接通，希望能提高接听速度。",
     "给您带来不便深表歉意，我们会在高峰时段增加值班人员。"},
    {"请问怎样办理停机保号？近期要出国半年。",
     "您可携带本人有效证件到营业厅办理停机保号，也可通过网上营业厅申请。"},
    {"给家里老人办了亲情号码，想再加一个号码可以吗？",
     "可以，您的套餐最多可添加三个亲情号码，请到营业厅或网上营业厅办理。"},
    {"充值后余额没有变化，已经过了一个小时了。",
     "经查询，您的充值已于当天到账，请重新查询余额，谢谢！"},
    {"建议在小区附近增加一个自助缴费点。", "您的建议已转交渠道部门，我们会结合周边情况考虑增设。"},
    {"这次的营业员服务态度很好，耐心地帮我解决了问题，表扬一下。",
     "非常感谢您的表扬，我们会继续努力为您提供更好的服务！"},
    {"国际漫游的资费能不能再便宜一些？",
     "您可以在出行前办理漫游优惠包，资费更为实惠，详情请咨询客服热线。"},
    {"手机丢了，想补办一张卡，需要带哪些证件？",
     "请携带机主本人有效身份证件到任一营业厅办理补卡。"},
    {"为什么我的流量提醒短信总是晚一天才收到？",
     "流量提醒存在一定的统计时延，实时用量请以网上营业厅查询为准。"},
    {"希望能推出适合学生的优惠套餐。",
     "您反映的问题我们已经记录，相关部门会认真研究，感谢您的支持！"},
};

// Picks from the fixed lists with a fixed-seed engine. The engine's output is
// the same everywhere; the reduction is done here rather than by a standard
// distribution, whose results differ between libraries.
class Dice {
 public:
  // Returns 0 to count - 1. The count must not be zero, since the remainder would then be
  // undefined.
  std::size_t Below(std::size_t count) { return engine_() % count; }
  // Percent(85) is true for the draws 0 to 84, which is 85 of 100 values.
  bool Percent(unsigned percent) { return Below(100) < percent; }
  template <std::size_t N>
  const char* Pick(const char* const (&list)[N]) {
    return list[Below(N)];
  }

 private:
  // A new Dice starts the sequence over, so one instance is passed by reference through all the
  // steps.
  std::mt19937 engine_{kSeed};
};

std::string NewNumber(Dice& dice, std::set<std::string>& taken) {
  for (;;) {
    char digits[16];
    // Three prefix digits and eight padded ones: "130" and 1234 give "13000001234", 11 characters
    // that fit the buffer with their terminator.
    std::snprintf(digits, sizeof digits, "%s%08zu", dice.Pick(kNumberPrefixes),
                  dice.Below(100000000));
    // insert reports false for a number already taken, and the loop draws again. The combinations
    // far outnumber the 150 subscribers, so this ends quickly.
    if (taken.insert(digits).second) return digits;
  }
}

// A moment on one of the days from `first` to `last`, both included.
vcl::TDateTime MomentBetween(Dice& dice, vcl::TDateTime first, vcl::TDateTime last) {
  // The + 1 includes the last day: a difference of 30 gives 31 days, and the draw adds 0 to 30 to
  // `first`. Both ends are expected to be whole dates.
  const auto days = static_cast<std::size_t>(last.Value() - first.Value()) + 1;
  const vcl::TDateTime::Parts day =
      vcl::TDateTime(first.Value() + static_cast<double>(dice.Below(days))).Decode();
  return vcl::TDateTime::FromParts(day.year, day.month, day.day, static_cast<int>(dice.Below(24)),
                                   static_cast<int>(dice.Below(60)),
                                   static_cast<int>(dice.Below(60)));
}

// Appends exactly one nickname per subscriber, so index i means the same person in both vectors.
// Phone numbers are unique; nicknames may repeat.
void AddSubscribers(SeedData& data, Dice& dice, std::vector<std::string>& nicknames) {
  std::set<std::string> taken;
  for (int i = 0; i < kSubscriberCount; ++i) {
    const DemoRegion& home = DemoCities()[dice.Below(kDemoCityCount)];
    SeedData::Subscriber s{NewNumber(dice, taken), std::string(home.cityid)};
    nicknames.push_back(std::string(dice.Pick(kNicknameHeads)) + dice.Pick(kNicknameTails));
    // Some subscribers stay without a profile, so the data also covers that case.
    if (dice.Percent(kProfilePercent)) {
      std::string name = dice.Pick(kSurnames);
      name += dice.Pick(kGivenNames);
      // About half the names get a second given-name character, which may equal the first.
      if (dice.Percent(50)) name += dice.Pick(kGivenNames);
      data.profiles.push_back({s.callerno, name, dice.Pick(kLevels), dice.Pick(kSexes),
                               dice.Pick(kBrands),
                               std::string(home.cityname) + dice.Pick(kCountySuffixes)});
    }
    // The move must stay after the profile, which still reads s.callerno.
    data.subscribers.push_back(std::move(s));
  }
}

// Authors are drawn with repetition, so a subscriber may have several entries or none. Needs
// data.subscribers to be filled, because Below cannot take a count of zero.
void AddEntries(SeedData& data, Dice& dice, const std::vector<std::string>& nicknames,
                vcl::TDateTime today) {
  const vcl::TDateTime last = today.DatePart();
  const vcl::TDateTime first = vcl::IncMonth(last, -2);
  // A `today` with a time of day ends the data at that moment: the last day's
  // messages are spread over the hours before it. Replies come a few hours
  // after the message, but not after the end.
  const double partOfLastDay = today.Value() - last.Value();  // 0: the whole day
  const vcl::TDateTime::Parts day = last.Decode();
  const vcl::TDateTime end =
      partOfLastDay > 0 ? today
                        : vcl::TDateTime::FromParts(day.year, day.month, day.day, 23, 59, 59);
  for (int i = 0; i < kEntryCount; ++i) {
    const std::size_t who = dice.Below(data.subscribers.size());
    const SeedData::Subscriber& s = data.subscribers[who];
    const std::string& nickname = nicknames[who];
    SeedData::Entry entry;
    // Ids follow the order of generation, not the dates, which are drawn independently.
    entry.id = kFirstEntryId + i;
    entry.logdate = MomentBetween(dice, first, last);
    // Scales the time of day into the part of the last day that has passed. With `today` at noon
    // the part is 0.5, so a draw of 18:00 (0.75) becomes 0.375, which is 09:00. Earlier days keep
    // their full range.
    if (partOfLastDay > 0 && entry.logdate.Value() >= last.Value()) {
      entry.logdate =
          vcl::TDateTime(last.Value() + (entry.logdate.Value() - last.Value()) * partOfLastDay);
    }
    entry.callerno = s.callerno;
    entry.nickname = nickname;
    const Exchange& exchange = kExchanges[dice.Below(std::size(kExchanges))];
    entry.ques = exchange.question;
    if (dice.Percent(kAnsweredPercent)) {
      // Between 1 and 48 whole hours.
      const double hoursLater = 1.0 + static_cast<double>(dice.Below(48));
      entry.answ = "尊敬的【" + nickname + "】：您好，" + exchange.reply;
      // A published reply goes either to the province region or to the author's own city.
      entry.cityid =
          dice.Percent(kProvinceWidePercent) ? std::string(DemoProvinceRegion().cityid) : s.cityid;
      entry.staffno = kOperators[dice.Below(std::size(kOperators))].staffno;
      // Capped at the end: with a whole last day, a message from 22:00 answered 5 hours later gets
      // 23:59:59 instead of 03:00 on the next day.
      entry.answdate =
          vcl::TDateTime(std::min(entry.logdate.Value() + hoursLater / 24.0, end.Value()));
    } else {
      // Unanswered messages come as NULL, empty or blank replies alike.
      const std::size_t form = dice.Below(20);
      // Of the 20 values, 0 to 11 leave answ unset, 12 to 16 make it empty and 17 to 19 make it
      // three blanks.
      if (form >= 12) entry.answ = form < 17 ? "" : "   ";
    }
    data.entries.push_back(std::move(entry));
  }
}

}  // namespace

SeedData DemoSeedData(vcl::TDateTime today, std::string_view loginPrefix) {
  SeedData data;
  data.regions = DemoRegionRows();
  for (const OperatorRow& op : kOperators) {
    // The fourth value is the prefix joined to the staff number: "u" would give "u8001".
    data.operators.push_back(
        {op.staffno, op.name, op.cityid, std::string(loginPrefix) + op.staffno});
  }
  Dice dice;
  std::vector<std::string> nicknames;
  // Has to precede AddEntries, which reads both the subscribers and the nicknames.
  AddSubscribers(data, dice, nicknames);
  AddEntries(data, dice, nicknames, today);
  // The names in braces are stored literally; nothing here fills them in.
  data.templates = {
      {"致谢", "感谢您的留言，{昵称}。"},
      {"已转办", "您反映的问题已转相关部门处理，我们会在 24 小时内与您联系。"},
      {"署名", "客服代表 {姓名}（工号 {工号}）为您服务。"},
  };
  return data;
}

}  // namespace server
