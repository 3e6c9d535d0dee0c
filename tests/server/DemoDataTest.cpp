#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "protocol/ReplyTemplates.h"
#include "server/ReplyTemplates.h"
#include "server/demo/DemoData.h"

namespace {

using server::SeedData;
using vcl::TDateTime;

const TDateTime kToday = TDateTime::FromParts(2024, 6, 15);

bool IsBlank(const std::optional<std::string>& answ) {
  return !answ || std::all_of(answ->begin(), answ->end(),
                              [](unsigned char c) { return std::isspace(c) != 0; });
}

bool IsMobileNumber(const std::string& callerno) {
  return callerno.size() == 11 && callerno[0] == '1' &&
         std::string_view("358").find(callerno[1]) != std::string_view::npos &&
         std::all_of(callerno.begin(), callerno.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; });
}

TEST(DemoData, SeedIsPlausible) {
  const SeedData data = server::DemoSeedData(kToday);
  std::set<std::string> regions, operators, subscribers, profiles;
  for (const auto& r : data.regions) regions.insert(r.cityid);
  for (const auto& o : data.operators) operators.insert(o.staffno);
  for (const auto& s : data.subscribers) subscribers.insert(s.callerno);
  for (const auto& p : data.profiles) profiles.insert(p.callerno);
  for (int city = 1; city <= 13; ++city) {
    EXPECT_TRUE(regions.contains((city < 10 ? "0" : "") + std::to_string(city))) << city;
  }
  EXPECT_TRUE(regions.contains("99"));
  for (const char* worker : {"8001", "8002", "8003", "8004", "8005"}) {
    EXPECT_TRUE(operators.contains(worker)) << worker;
  }
  for (const auto& o : data.operators) EXPECT_EQ(o.login, "op" + o.staffno);

  int answered = 0, nullAnswers = 0, emptyAnswers = 0, blankAnswers = 0, withProfile = 0;
  std::set<int> days;
  const TDateTime first = TDateTime::FromParts(2024, 4, 15);
  const TDateTime last = TDateTime::FromParts(2024, 6, 15, 23, 59, 59);
  for (const SeedData::Entry& e : data.entries) {
    SCOPED_TRACE(e.id);
    EXPECT_TRUE(IsMobileNumber(e.callerno)) << e.callerno;
    EXPECT_TRUE(subscribers.contains(e.callerno)) << "every number has a home region";
    EXPECT_GE(e.logdate.Value(), first.Value());
    EXPECT_LE(e.logdate.Value(), last.Value());
    days.insert(static_cast<int>(e.logdate.Value()));
    withProfile += profiles.contains(e.callerno) ? 1 : 0;
    if (IsBlank(e.answ)) {
      EXPECT_FALSE(e.staffno) << "an unanswered entry has no replying operator";
      nullAnswers += e.answ ? 0 : 1;
      emptyAnswers += e.answ && e.answ->empty() ? 1 : 0;
      blankAnswers += e.answ && !e.answ->empty() ? 1 : 0;
    } else {
      ++answered;
      ASSERT_TRUE(e.staffno && e.cityid);
      EXPECT_TRUE(operators.contains(*e.staffno)) << *e.staffno;
      EXPECT_TRUE(regions.contains(*e.cityid)) << *e.cityid;
    }
  }
  const int entries = static_cast<int>(data.entries.size());
  EXPECT_GE(entries, 200);
  EXPECT_LE(entries, 500);
  EXPECT_GE(answered, 50);
  EXPECT_GE(nullAnswers, 10);
  EXPECT_GE(emptyAnswers, 5);
  EXPECT_GE(blankAnswers, 5);
  EXPECT_GE(withProfile, 100);
  EXPECT_LT(withProfile, entries) << "some numbers have no profile";
  EXPECT_GE(days.size(), 40u);
}

// The demo's shared reply templates use every placeholder between them and
// fit what the server takes from an operator.
TEST(DemoData, TemplatesUseEveryPlaceholderAndFit) {
  const SeedData data = server::DemoSeedData(kToday);
  ASSERT_FALSE(data.templates.empty());
  std::string all;
  for (const SeedData::Template& t : data.templates) {
    EXPECT_NO_THROW(server::RequireTemplate(t.title, t.text)) << t.title;
    all += t.text;
  }
  for (const std::string_view placeholder :
       {protocol::kNicknamePlaceholder, protocol::kWorkerNoPlaceholder,
        protocol::kWorkerNamePlaceholder}) {
    EXPECT_NE(all.find(placeholder), std::string::npos) << placeholder;
  }
}

// Entries as comparable text.
std::vector<std::string> Lines(const SeedData& data) {
  std::vector<std::string> lines;
  for (const SeedData::Entry& e : data.entries) {
    lines.push_back(std::to_string(e.id) + "|" + std::to_string(e.logdate.Value()) + "|" +
                    e.callerno + "|" + e.ques.value_or("") + "|" + e.answ.value_or("<NULL>"));
  }
  return lines;
}

TEST(DemoData, SameTodaySameData) {
  const SeedData later = server::DemoSeedData(TDateTime::FromParts(2024, 9, 1));
  EXPECT_EQ(Lines(server::DemoSeedData(kToday)), Lines(server::DemoSeedData(kToday)));
  EXPECT_EQ(server::DemoSeedData(kToday).entries.size(), later.entries.size());
  EXPECT_NE(Lines(server::DemoSeedData(kToday)), Lines(later));
  for (const SeedData::Entry& e : later.entries) {
    EXPECT_GE(e.logdate.Value(), TDateTime::FromParts(2024, 7, 1).Value()) << e.id;
  }
  EXPECT_EQ(server::DemoSeedData(kToday, "centre_").operators.front().login, "centre_8001");
}

// Started in the morning, the demo store holds no message or reply from later
// that day, but still some from the morning.
TEST(DemoData, EndsAtTheTimeOfDayOfToday) {
  const TDateTime morning = TDateTime::FromParts(2024, 6, 15, 8, 30, 0);
  int thatMorning = 0;
  for (const SeedData::Entry& e : server::DemoSeedData(morning).entries) {
    EXPECT_LE(e.logdate.Value(), morning.Value()) << e.id;
    if (e.answdate) {
      EXPECT_LE(e.answdate->Value(), morning.Value()) << e.id;
    }
    thatMorning += e.logdate.Value() >= TDateTime::FromParts(2024, 6, 15).Value() ? 1 : 0;
  }
  EXPECT_GT(thatMorning, 0);
}

}  // namespace
