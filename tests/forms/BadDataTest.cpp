// Answers from the host that do not fit what the window declares: a clear
// error naming what is wrong, and a window that still agrees with itself.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <functional>

#include "forms/ModuleReferences.h"
#include "forms/UntAnsw.h"
#include "protocol/ListShape.h"
#include "tests/forms/FeedbackWindowFixture.h"
#include "tests/support/ModalDriver.h"

namespace {

using namespace protocol::feedback_list;
using protocol::Name;

using testing_host::Child;
using testing_host::FeedbackColumns;
using testing_host::PacketOf;
using useridea::frmAnsw;
using vcl::ColumnDef;
using vcl::FieldType;
using vcl::Variant;

// The feedback list's columns after one change.
std::vector<ColumnDef> FeedbackColumnsWith(
    const std::function<void(std::vector<ColumnDef>&)>& change) {
  // The vector is a local one, so a change made for one case cannot leak into the columns another
  // case starts from.
  std::vector<ColumnDef> columns = FeedbackColumns();
  change(columns);
  return columns;
}

// Makes an owning string of the protocol's column name, which the lambdas below can keep and
// compare with ColumnDef::name.
std::string Named(Column column) { return std::string(Name(column)); }

// The returned function runs later, inside FeedbackColumnsWith, so it holds the name by value. A
// name that matches no column leaves the list as it was, without an error.
std::function<void(std::vector<ColumnDef>&)> Without(Column column) {
  return [name = Named(column)](std::vector<ColumnDef>& columns) {
    std::erase_if(columns, [&](const ColumnDef& c) { return c.name == name; });
  };
}

// Name and position stay as declared and the type alone changes, so a refusal can be put down to
// the type.
std::function<void(std::vector<ColumnDef>&)> Retyped(Column column, FieldType type) {
  return [name = Named(column), type](std::vector<ColumnDef>& columns) {
    for (ColumnDef& c : columns) {
      if (c.name == name) c.type = type;
    }
  };
}

namespace regions = protocol::region_list;
std::string RegionName(regions::Column column) { return std::string(Name(column)); }
ColumnDef RegionColumn(regions::Column column, FieldType type) {
  return {RegionName(column), type};
}

// One unfit answer. `what` labels the trace of a failing case, and every fragment in errorNames
// has to occur somewhere in the message.
struct BadAnswer {
  const char* what;
  Variant answer;
  std::vector<std::string> errorNames;  // fragments the error message must hold
};

// Builds the list anew for each test that loops over it. The packets that have rows have 2, while
// the tests hold a list of 3, so an unfit packet loaded by mistake would show in the row count.
// The last three cases fail earlier, on the kind of variant rather than on a column.
std::vector<BadAnswer> BadFeedbackAnswers() {
  return {
      {"missing a declared column",
       PacketOf(FeedbackColumnsWith(Without(kStaffNo)), 2),
       {"cdsWebFaq", Named(kStaffNo)}},
      {"id as text",
       PacketOf(FeedbackColumnsWith(Retyped(kId, FieldType::String)), 2),
       {Named(kId), "类型不符"}},
      {"logdate as a boolean",
       PacketOf(FeedbackColumnsWith(Retyped(kLogDate, FieldType::Boolean)), 2),
       {Named(kLogDate), "类型不符"}},
      {"callerno as a number",
       PacketOf(FeedbackColumnsWith(Retyped(kCallerNo, FieldType::Float)), 2),
       {Named(kCallerNo), "类型不符"}},
      {"a packet without columns", PacketOf({}, 0), {Named(kLogDate)}},
      {"text instead of a packet", Variant("OK"), {"变体类型不符"}},
      {"nothing at all", Variant(), {"变体类型不符"}},
      {"an array holding the packet",
       Variant::Array({Variant(testing_host::FeedbackPacket(testing_host::SampleEntries(2)))}),
       {"变体类型不符"}},
  };
}

// Uses EXPECT rather than ASSERT, so one run reports every missing fragment together with the
// whole message.
void ExpectNames(const std::string& message, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    EXPECT_NE(message.find(name), std::string::npos) << message << " lacks " << name;
  }
}

class BadDataTest : public FeedbackWindowTest {
 protected:
  // The list, caption and detail panel show the `recNo`th of `rows` rows.
  void ExpectListShows(int rows, int recNo) const {
    // Checks the dataset first and then the widgets fed from it, so a list that kept its rows but
    // lost its caption or panels still fails.
    EXPECT_EQ(window->cdsWebFaq.RecordCount(), rows);
    EXPECT_EQ(window->cdsWebFaq.RecNo(), recNo);
    EXPECT_EQ(Child<QLabel>(*window, "lblRecc")->text(), QString("用户心语共%1条").arg(rows));
    EXPECT_EQ(Child<vcl::TDBGrid>(*window, "teDbgWebFaq")->model()->rowCount(), rows);
    // Compares with the dataset's current field instead of a fixed text, so the check works for
    // whichever row is current. It is also called with 0, 0 on a closed list, where the field
    // lookup by name still has to work.
    EXPECT_EQ(Shown(Child<vcl::TDBEdit>(*window, "teDbEdtCallerNo")),
              window->cdsWebFaq.FieldByName(Name(kCallerNo)).AsString());
    EXPECT_EQ(Shown(Child<vcl::TDBMemo>(*window, "teDbMemQues")),
              window->cdsWebFaq.FieldByName(Name(kQues)).AsString());
  }
};

TEST_F(BadDataTest, UnfitFeedbackAnswerToAQueryKeepsTheListAndTheTypedFilters) {
  Open();
  // Typed once before the loop, so the filter has to outlive every failed query, not just the
  // first.
  QTest::keyClicks(Child<QLineEdit>(*window, "teEdtCallerNo"), "139");
  for (const BadAnswer& bad : BadFeedbackAnswers()) {
    SCOPED_TRACE(bad.what);
    // Row 2 rather than 1, because a list that was reloaded or reset would go back to row 1 and be
    // noticed.
    window->cdsWebFaq.SetRecNo(2);
    host.errors.clear();
    host.session.AnswerOpen("USER_IDEA_QUERY", bad.answer);
    Child<QPushButton>(*window, "teBtnQuery")->click();
    // Stops the test when there is no error, since errors[0] is read next. The list was cleared
    // above, so the count covers this round alone.
    ASSERT_EQ(host.errors.size(), 1u);
    ExpectNames(host.errors[0], bad.errorNames);
    ExpectListShows(3, 2);
    EXPECT_EQ(Child<QLineEdit>(*window, "teEdtCallerNo")->text(), "139");
  }
}

TEST_F(BadDataTest, UnfitFeedbackAnswerToTheReloadAfterADeleteLeavesTheListClosed) {
  Open();
  for (const BadAnswer& bad : BadFeedbackAnswers()) {
    SCOPED_TRACE(bad.what);
    // The round before left the list closed, so a fitting answer is put back first. The handler
    // builds its packet when asked and therefore sees the entries assigned after it is registered.
    host.session.AnswerOpen("USER_IDEA_QUERY", [this](const std::string&) {
      return Variant(testing_host::FeedbackPacket(entries));
    });
    entries = testing_host::SampleEntries(3);
    Child<QPushButton>(*window, "teBtnQuery")->click();
    window->cdsWebFaq.SetRecNo(2);
    host.errors.clear();
    // Set after the good query and before the delete, so the reload that follows the delete is
    // what meets the unfit answer.
    host.session.AnswerOpen("USER_IDEA_QUERY", bad.answer);
    host.session.questionAnswers = {true};
    Child<QPushButton>(*window, "teBtnDel")->click();
    ASSERT_EQ(host.errors.size(), 1u);
    ExpectNames(host.errors[0], bad.errorNames);
    // Differs from the plain query above, which keeps its 3 rows: here the list ends closed, with
    // 0 rows and record number 0.
    EXPECT_FALSE(window->cdsWebFaq.Active());
    ExpectListShows(0, 0);
  }
}

TEST_F(BadDataTest, OddButFittingFeedbackPacketsLoad) {
  Open();
  std::vector<ColumnDef> shuffled = FeedbackColumns();
  // Reversed order and upper-case names show that columns are matched by name without regard to
  // case, not by position. The undeclared extra column must be ignored.
  std::reverse(shuffled.begin(), shuffled.end());
  for (ColumnDef& c : shuffled) {
    std::transform(c.name.begin(), c.name.end(), c.name.begin(), ::toupper);
  }
  shuffled.push_back({"extra", FieldType::Boolean});
  const struct {
    const char* what;
    vcl::DataPacketPtr packet;
    int rows;
  } cases[] = {
      {"columns but no rows", PacketOf(FeedbackColumns(), 0), 0},
      {"columns in another order and case, one more", PacketOf(shuffled, 4), 4},
      {"the number columns as integers",
       PacketOf(FeedbackColumnsWith([](std::vector<ColumnDef>& columns) {
                  // Both changes go into the same packet. Integer is accepted for these two
                  // columns, while text for the id and a boolean for logdate are refused above.
                  Retyped(kId, FieldType::Integer)(columns);
                  Retyped(kLogDate, FieldType::Integer)(columns);
                }),
                2),
       2},
  };
  // The row counts 0, 4 and 2 differ from each other and from the 3 rows loaded by Open, so a list
  // left over from the step before cannot pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.session.AnswerOpen("USER_IDEA_QUERY", Variant(c.packet));
    Child<QPushButton>(*window, "teBtnQuery")->click();
    // The message after << is evaluated when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    ExpectListShows(c.rows, c.rows > 0 ? 1 : 0);
  }
}

TEST_F(BadDataTest, UnfitRegionAnswerIsShownAndTheWindowOpensWithoutRegions) {
  const BadAnswer cases[] = {
      {"missing cityname",
       PacketOf({RegionColumn(regions::kCityId, FieldType::String)}, 3),
       {"cdsPubCity", RegionName(regions::kCityName)}},
      {"cityid as a number",
       PacketOf({RegionColumn(regions::kCityId, FieldType::Integer),
                 RegionColumn(regions::kCityName, FieldType::String)},
                3),
       {RegionName(regions::kCityId), "类型不符"}},
      {"a packet without columns", PacketOf({}, 0), {RegionName(regions::kCityId)}},
      {"text instead of a packet", Variant("01"), {"变体类型不符"}},
  };
  for (const BadAnswer& bad : cases) {
    SCOPED_TRACE(bad.what);
    // The region list is requested while the window opens, so each case needs a new window. The
    // pointer is reset because Open has to start without the deleted one.
    delete window;
    window = nullptr;
    host.errors.clear();
    host.session.ClearLog();
    host.session.AnswerOpen("USER_IDEA_CITY_QUERY", bad.answer);
    Open();
    ASSERT_EQ(host.errors.size(), 1u);
    ExpectNames(host.errors[0], bad.errorNames);
    // Not even the entry for all regions is there, unlike the packet with fitting columns and no
    // rows in the next test, which gives 1 item.
    EXPECT_EQ(Child<QComboBox>(*window, "tecbxCity")->count(), 0);
    const auto queries = ParametersOf("USER_IDEA_QUERY");
    // A failed region request must not hold back the first list query, which is sent once with no
    // region to choose from.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_NE(queries[0].find("~1~-1~"), std::string::npos) << queries[0];
    ExpectListShows(3, 1);
    // The 3 rows load as usual, but without region names this field stays empty.
    EXPECT_EQ(window->cdsWebFaq.FieldByName("pubcity").AsString(), "");
  }
}

TEST_F(BadDataTest, RegionPacketWithoutRowsGivesOnlyAllRegions) {
  // Both declared columns are present, so the packet fits. Having no rows is no error and leaves
  // the one fixed item.
  host.session.AnswerOpen("USER_IDEA_CITY_QUERY",
                          Variant(PacketOf({RegionColumn(regions::kCityId, FieldType::String),
                                            RegionColumn(regions::kCityName, FieldType::String)},
                                           0)));
  Open();
  EXPECT_TRUE(host.errors.empty());
  ASSERT_EQ(Child<QComboBox>(*window, "tecbxCity")->count(), 1);
  EXPECT_EQ(Child<QComboBox>(*window, "tecbxCity")->itemText(0), "所有地区");
  ExpectListShows(3, 1);
}

TEST_F(BadDataTest, ProfilePacketWithoutTheShownColumnsOpensTheDialogWithEmptyBoxes) {
  Open();
  const struct {
    const char* what;
    vcl::DataPacketPtr packet;
  } cases[] = {
      {"no columns", PacketOf({}, 0)},
      {"no rows",
       testing_host::PacketOf({{"c0", FieldType::String}, {"c3", FieldType::String}}, 0)},
      {"other columns only",
       PacketOf({{"name", FieldType::String}, {"level", FieldType::Integer}}, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The profile packet travels as the fourth element of the array. Here it lacks the columns or
    // the rows the boxes show.
    host.session.AnswerSPShouLi(Variant::Array({"0", "", "", Variant(c.packet)}));
    bool opened = false;
    // Registered before the click, because the click does not return until the dialog has closed.
    // `opened` proves that the handler ran at all.
    testing_host::OnNextModal([&](QDialog* dialog) {
      opened = true;
      auto* answ = qobject_cast<TfrmAnsw*>(dialog);
      ASSERT_NE(answ, nullptr);
      for (auto* box : {Child<vcl::TDBEdit>(*answ, "TeThemeDBEdit1"),
                        Child<vcl::TDBEdit>(*answ, "TeThemeDBEdit2"),
                        Child<vcl::TDBEdit>(*answ, "TeThemeDBEdit3"),
                        Child<vcl::TDBEdit>(*answ, "TeThemeDBEdit4"),
                        Child<vcl::TDBEdit>(*answ, "TeThemeDBEdit5"),
                        Child<vcl::TDBEdit>(*answ, "TeThemeDBEdit6")}) {
        EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
      }
      // The caller number is still filled in although the profile delivers nothing for the other
      // boxes.
      EXPECT_EQ(Child<vcl::TDBEdit>(*answ, "teDbEdtCallerNo")->text(), "13800000001");
      Child<QPushButton>(*answ, "TeThemeButton1")->click();
    });
    Child<QPushButton>(*window, "teBtnAnsw")->click();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(host.errors.empty()) << host.errors.front();
    EXPECT_EQ(frmAnsw, nullptr);
    ExpectListShows(3, 1);
    // Leaving through TeThemeButton1 must put no text into the row's reply.
    EXPECT_EQ(window->cdsWebFaq.FieldByName(Name(kAnsw)).AsString(), "");
  }
}

}  // namespace
