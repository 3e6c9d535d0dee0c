// Every kind of host request failing, with every kind of error: the error
// reaches the right display and the window stays consistent, with nothing the
// operator typed lost.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <tuple>

#include "forms/ModuleReferences.h"
#include "forms/UntAnsw.h"
#include "protocol/ListShape.h"
#include "tests/forms/FeedbackWindowFixture.h"
#include "tests/support/ErrorKinds.h"
#include "tests/support/ModalDriver.h"

namespace {

using namespace protocol::feedback_list;
using protocol::Name;

using testing_host::Child;
using testing_host::ErrorKind;
using testing_host::ErrorKinds;
using testing_host::Request;
using useridea::frmAnsw;

// Runs a table of failing host requests against a table of error kinds, one test for each pair. A
// case names the request to fail, the operator's action that causes it, the display that must show
// the error and the state the window must be left in. The test opens the window, types these
// filter texts, arms the fault and acts; a fault in the window's creation is armed before opening
// instead. It then checks the displays, the case's own expectations and last the rules common to
// all cases, among them that the typed filters are still there.
constexpr const char* kTypedPhone = "13800000002";
constexpr const char* kTypedStaff = "8003";
const QString kTypedReply = QStringLiteral("请稍候再试");
const std::string kGreeting = "尊敬的【用户1】：您好，";

// The two places an error can show, which the test host records in errors and in messages.
enum class Display { Error, Message };

// Declared early because the functions in FaultCase take the fixture, while the fixture in turn
// hands out a table of FaultCase.
class HostFaultTest;

// One request that fails: when the fault is armed, what the operator does,
// where the error must appear and what the window must hold afterwards.
struct FaultCase {
  // Becomes part of the test's name, so it has to be unique and made of letters, digits and
  // underscores.
  const char* name;
  std::function<bool(const Request&)> request;
  // True when the fault must hit the window's creation; act then has to open the window and type
  // the filters itself.
  bool armBeforeOpen;
  std::function<void(HostFaultTest&)> act;
  // Where the error shows, given the kind of error.
  std::function<Display(const ErrorKind&)> display;
  // Checks special to the case; they run before ExpectConsistentWindow, which may rely on what
  // they do.
  std::function<void(HostFaultTest&)> leaves;
};

// Both texts are copied into the returned function, which outlives this call because the static
// table keeps it.
std::function<bool(const Request&)> Is(std::string operation, std::string flag) {
  return [operation, flag](const Request& r) { return r.operation == operation && r.flag == flag; };
}

Display ErrorDisplay(const ErrorKind&) { return Display::Error; }

class HostFaultTest : public FeedbackWindowTest,
                      public ::testing::WithParamInterface<std::tuple<std::size_t, std::size_t>> {
 public:
  // Public because CaseName and the suite's instantiation read the table from outside the class.
  // As this is a member, the lambdas in it can still reach the fixture's protected members.
  static const std::vector<FaultCase>& Cases();

 protected:
  // The parameter is a pair of positions, the first into Cases and the second into ErrorKinds.
  const FaultCase& Case() const { return Cases()[std::get<0>(GetParam())]; }
  const ErrorKind& Kind() const { return ErrorKinds()[std::get<1>(GetParam())]; }

  void Arm() { host.session.FailWhen(Case().request, Kind().raise); }

  // What the operator has typed into the filters before the fault.
  void TypeFilters() {
    // keyClicks adds to what a box already holds, so a run calls this just once;
    // ExpectConsistentWindow compares with the same constants.
    QTest::keyClicks(Child<QLineEdit>(*window, "teEdtCallerNo"), kTypedPhone);
    QTest::keyClicks(Child<QLineEdit>(*window, "teEdtStaffNo"), kTypedStaff);
  }

  std::string Field(std::string_view name) const {
    return window->cdsWebFaq.FieldByName(name).AsString();
  }
  std::vector<std::string> Updates() const { return ParametersOf("USER_IDEA_UPDATE"); }

  // Caption, grid and detail panel agree with the list; no dialog is left.
  void ExpectConsistentWindow() const {
    const int rows = window->cdsWebFaq.RecordCount();
    EXPECT_EQ(Child<QLabel>(*window, "lblRecc")->text(), QString("用户心语共%1条").arg(rows));
    EXPECT_EQ(Child<vcl::TDBGrid>(*window, "teDbgWebFaq")->model()->rowCount(), rows);
    // The row highlighted has to be the row the buttons act on.
    EXPECT_EQ(Child<vcl::TDBGrid>(*window, "teDbgWebFaq")->currentIndex().row(),
              window->cdsWebFaq.CurrentRow());
    // The panel must show the current row's own values; a box still holding another row's text
    // after a failed request would differ here.
    EXPECT_EQ(Shown(Child<vcl::TDBEdit>(*window, "teDbEdtCallerNo")), Field(Name(kCallerNo)));
    EXPECT_EQ(Shown(Child<vcl::TDBEdit>(*window, "teDbEdtNickName")), Field(Name(kNickname)));
    EXPECT_EQ(Shown(Child<vcl::TDBMemo>(*window, "teDbMemQues")), Field(Name(kQues)));
    EXPECT_EQ(Shown(Child<vcl::TDBMemo>(*window, "teDbMemAnsw")), Field(Name(kAnsw)));
    EXPECT_EQ(frmAnsw, nullptr);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Child<QLineEdit>(*window, "teEdtCallerNo")->text(), kTypedPhone);
    EXPECT_EQ(Child<QLineEdit>(*window, "teEdtStaffNo")->text(), kTypedStaff);
  }

  void ExpectUnchangedList(int recNo) const {
    EXPECT_TRUE(window->cdsWebFaq.Active());
    // Three is the number of entries the fixture loads. A change count of 0 means that no edit or
    // delete is left pending in the dataset.
    EXPECT_EQ(window->cdsWebFaq.RecordCount(), 3);
    EXPECT_EQ(window->cdsWebFaq.RecNo(), recNo);
    EXPECT_EQ(window->cdsWebFaq.ChangeCount(), 0);
  }
};

const std::vector<FaultCase>& HostFaultTest::Cases() {
  // Built at the first call and kept for the whole run, so the references that Case returns stay
  // valid.
  static const std::vector<FaultCase> cases = {
      {"region_query", Is("OpenByServerFlag", "USER_IDEA_CITY_QUERY"), true,
       [](HostFaultTest& t) {
         // The fault is already armed, so the error comes up inside Open; the filters can be typed
         // only afterwards, when their boxes exist.
         t.Open();
         t.TypeFilters();
       },
       ErrorDisplay,
       [](HostFaultTest& t) {
         // Creation went on without a region filter: the query sent the
         // position of "nothing selected".
         EXPECT_EQ(Child<QComboBox>(*t.window, "tecbxCity")->count(), 0);
         // An empty box has index -1, and that number goes into the query as it is, hence the
         // ~1~-1~ looked for below.
         EXPECT_EQ(Child<QComboBox>(*t.window, "tecbxCity")->currentIndex(), -1);
         const auto queries = t.ParametersOf("USER_IDEA_QUERY");
         ASSERT_EQ(queries.size(), 1u);
         EXPECT_NE(queries[0].find("~1~-1~"), std::string::npos) << queries[0];
         EXPECT_EQ(t.window->cdsWebFaq.RecordCount(), 3);
         EXPECT_EQ(t.Field("pubcity"), "");
       }},
      {"later_query", Is("OpenByServerFlag", "USER_IDEA_QUERY"), false,
       [](HostFaultTest& t) {
         // Row 2 rather than the first, so that a list that had jumped back to its start would not
         // pass as unchanged.
         t.window->cdsWebFaq.SetRecNo(2);
         Child<QPushButton>(*t.window, "teBtnQuery")->click();
       },
       ErrorDisplay, [](HostFaultTest& t) { t.ExpectUnchangedList(2); }},
      {"profile_lookup", Is("SPShouLi", "ZEBSC_BOSS/20027"), false,
       [](HostFaultTest& t) { Child<QPushButton>(*t.window, "teBtnAnsw")->click(); }, ErrorDisplay,
       [](HostFaultTest& t) {
         t.ExpectUnchangedList(1);
         // The lookup comes before anything is written: the row is not being edited, its reply
         // holds no greeting and no update was sent.
         EXPECT_EQ(t.window->cdsWebFaq.State(), vcl::TDataSetState::Browse);
         EXPECT_EQ(t.Field(Name(kAnsw)), "");
         EXPECT_TRUE(t.Updates().empty());
       }},
      {"update", Is("UpdateByServerFlag", "USER_IDEA_UPDATE"), false,
       [](HostFaultTest& t) {
         // The lookup has to succeed with a profile here, since the reply dialog opens only after
         // it.
         t.host.session.AnswerSPShouLi(
             vcl::Variant::Array({"0", "", "", vcl::Variant(testing_host::ProfilePacket("张三"))}));
         t.host.session.questionAnswers = {true};
         // Registered before the click, because the click returns only when the modal dialog has
         // closed.
         testing_host::OnNextModal([&t](QDialog* dialog) {
           auto* answ = qobject_cast<TfrmAnsw*>(dialog);
           ASSERT_NE(answ, nullptr);
           Child<vcl::TDBMemo>(*answ, "teDbMemAnsw")->setFocus();
           for (const QChar c : kTypedReply) {
             QTest::sendKeyEvent(QTest::KeyAction::Click, Child<vcl::TDBMemo>(*answ, "teDbMemAnsw"),
                                 Qt::Key_unknown, QString(c), Qt::NoModifier);
           }
           Child<QPushButton>(*answ, "teBtnQuery")->click();
           // The error waits until the dialog is gone.
           EXPECT_TRUE(t.host.errors.empty());
           // Closes the dialog if sending left it open; otherwise the click below would not
           // return.
           if (dialog->isVisible()) dialog->reject();
         });
         Child<QPushButton>(*t.window, "teBtnAnsw")->click();
       },
       ErrorDisplay,
       [](HostFaultTest& t) {
         // The reply stays in the row, ready to be sent again.
         EXPECT_EQ(t.Updates().size(), 1u);
         EXPECT_EQ(t.Field(Name(kAnsw)), kGreeting + kTypedReply.toStdString());
         EXPECT_EQ(t.Field(Name(kCityId)), t.entries[0].cityids);
         EXPECT_EQ(t.window->cdsWebFaq.RecNo(), 1);
       }},
      {"delete", Is("UpdateByServerFlag", "USER_IDEA_DELETE"), false,
       [](HostFaultTest& t) {
         t.window->cdsWebFaq.SetRecNo(2);
         t.host.session.questionAnswers = {true};
         Child<QPushButton>(*t.window, "teBtnDel")->click();
       },
       ErrorDisplay,
       [](HostFaultTest& t) {
         t.ExpectUnchangedList(2);
         // The delete itself failed, so no reload may follow it.
         EXPECT_TRUE(t.ParametersOf("USER_IDEA_QUERY").empty());
       }},
      {"reload_after_delete", Is("OpenByServerFlag", "USER_IDEA_QUERY"), false,
       [](HostFaultTest& t) {
         // Here the delete succeeds and the fixture drops the entry; the query that should reload
         // the list is the one that fails.
         t.window->cdsWebFaq.SetRecNo(2);
         t.host.session.questionAnswers = {true};
         Child<QPushButton>(*t.window, "teBtnDel")->click();
       },
       ErrorDisplay,
       [](HostFaultTest& t) {
         // The list stays closed until the next query; the caption says so.
         EXPECT_FALSE(t.window->cdsWebFaq.Active());
         EXPECT_EQ(Child<QLabel>(*t.window, "lblRecc")->text(), "用户心语共0条");
         EXPECT_EQ(t.Shown(Child<vcl::TDBEdit>(*t.window, "teDbEdtCallerNo")), "");
         // With the fault gone the next query finds two of the three entries. It also reopens the
         // list, whose fields ExpectConsistentWindow reads afterwards.
         t.host.session.StopFailing();
         Child<QPushButton>(*t.window, "teBtnQuery")->click();
         EXPECT_EQ(t.window->cdsWebFaq.RecordCount(), 2);
         EXPECT_EQ(Child<QLabel>(*t.window, "lblRecc")->text(), "用户心语共2条");
       }},
      {"customer_information", Is("SetCommonInfoField", "AcceptPhone"), false,
       [](HostFaultTest& t) { Child<QAction>(*t.window, "pmiUserInfo")->trigger(); }, ErrorDisplay,
       [](HostFaultTest& t) {
         t.ExpectUnchangedList(1);
         EXPECT_TRUE(t.host.session.commonInfo.empty());
       }},
      {"work_order_new_record", Is("NewCommonInfo", ""), false,
       [](HostFaultTest& t) { Child<QAction>(*t.window, "pmiGenAppeal")->trigger(); }, ErrorDisplay,
       [](HostFaultTest& t) {
         // A work order takes three steps: new record, number, module. This case and the next one
         // check that a failing step keeps the later ones from running.
         t.ExpectUnchangedList(1);
         EXPECT_TRUE(t.host.session.RequestsOf("SetCommonInfoField").empty());
         EXPECT_TRUE(t.host.session.callDllParameters.empty());
       }},
      {"work_order_number", Is("SetCommonInfoField", "AcceptPhone"), false,
       [](HostFaultTest& t) { Child<QAction>(*t.window, "pmiGenAppeal")->trigger(); }, ErrorDisplay,
       [](HostFaultTest& t) {
         t.ExpectUnchangedList(1);
         EXPECT_TRUE(t.host.session.callDllParameters.empty());
       }},
      {"work_order_module", Is("CallDll", "Appeal.dll"), false,
       [](HostFaultTest& t) { Child<QAction>(*t.window, "pmiGenAppeal")->trigger(); },
       // The hand-off shows an exception's own message; a thrown value that
       // is none has no message and goes on to the standard display.
       [](const ErrorKind& kind) { return kind.isException ? Display::Message : Display::Error; },
       [](HostFaultTest& t) {
         t.ExpectUnchangedList(1);
         // The module call is recorded with its parameters although it fails, and the number
         // handed over in the step before stays in place.
         EXPECT_EQ(t.host.session.callDllParameters.size(), 1u);
         EXPECT_EQ(t.host.session.commonInfo.at("AcceptPhone"), u"13800000001");
       }},
  };
  return cases;
}

TEST_P(HostFaultTest, ErrorReachesItsDisplayAndTheWindowStaysConsistent) {
  // Set before Open loads the rows; the update case checks that the row still holds this value
  // after the failure.
  entries[0].cityids = "05";
  if (Case().armBeforeOpen) {
    Arm();
    Case().act(*this);
  } else {
    Open();
    TypeFilters();
    // Opening has sent requests of its own; without them the cases count only what act causes.
    // Arming comes after Open, so that opening does not trip the fault.
    host.session.ClearLog();
    Arm();
    Case().act(*this);
  }
  ASSERT_NE(window, nullptr);

  const std::vector<std::string> expected = {Kind().message};
  // The message must be the single entry on one display, with nothing on the other, so an error
  // shown twice fails as well.
  const bool onErrorDisplay = Case().display(Kind()) == Display::Error;
  EXPECT_EQ(host.errors, onErrorDisplay ? expected : std::vector<std::string>{});
  EXPECT_EQ(host.messages, onErrorDisplay ? std::vector<std::string>{} : expected);
  // The order matters for reload_after_delete, which brings the closed list back in its own
  // checks.
  Case().leaves(*this);
  ExpectConsistentWindow();
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
  // Gives names such as later_query_ followed by the name of the error kind, so a failing pair can
  // be told from the test list.
  return std::string(HostFaultTest::Cases()[std::get<0>(info.param)].name) + "_" +
         ErrorKinds()[std::get<1>(info.param)].name;
}

// Pairs each case with each kind of error. Range stops before its end value, and an entry added to
// either table runs without a change here.
INSTANTIATE_TEST_SUITE_P(
    EveryRequestEveryError, HostFaultTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, HostFaultTest::Cases().size()),
                       ::testing::Range<std::size_t>(0, ErrorKinds().size())),
    CaseName);

}  // namespace
