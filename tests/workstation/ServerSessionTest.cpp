/*
 * Runs the workstation's session object against a real server session on an in-memory demo store,
 * with scripted answers in place of the operator. Each test calls the session as a client module
 * would; requests go through to the seat, while work orders first pass through the form prompt and
 * are then read back from the store. The seat must outlive the session that refers to it. Signals
 * are counted with spies, since they are how the session reports changes and results.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "host/ZEBClient.h"
#include "platform/data/DataPacket.h"
#include "platform/data/Errors.h"
#include "server/FeedbackServer.h"
#include "server/SessionThread.h"
#include "server/demo/DemoData.h"
#include "server/sqlite/SqliteStore.h"
#include "workstation/ServerSession.h"

namespace workstation {
namespace {

// The element at index 3 is the message, the one part the tests vary; the others are kept with the
// order as they are.
vcl::Variant WorkOrderArray(const std::string& message) {
  return vcl::Variant::Array({"4", "00", "CUR", message, "工单生成"});
}

// A demo store in memory, opened on its own thread for `workerNo`.
std::unique_ptr<server::SessionThread> DemoSeat(const std::string& workerNo) {
  return std::make_unique<server::SessionThread>(
      [](server::StoreThread&) {
        // An in-memory SQLite database belongs to the connection that opened it, so each seat
        // starts with its own freshly seeded data and no test sees another's orders.
        auto demo = server::SqliteStore::Open(":memory:");
        demo->Seed(server::DemoSeedData(vcl::Now()));
        return demo;
      },
      workerNo);
}

class ServerSessionTest : public ::testing::Test {
 protected:
  std::unique_ptr<server::SessionThread> seat = DemoSeat("8001");
  // Holds a reference to the seat, so it must be declared after it; it is then destroyed first.
  ServerSession session{*seat};

  // The work-order form, answered by script: what it was started from, and
  // what the operator fills in (the number and message as prefilled);
  // nothing is Cancel.
  std::vector<WorkOrderDraft> drafts;
  std::optional<FilledWorkOrder> formAnswer = FilledWorkOrder{
      QStringLiteral("投诉"), QStringLiteral("紧急"), {}, {}, QStringLiteral("请回电")};
  void SetUp() override {
    // formAnswer is read when the form is asked for, not when the prompt is set, so a test may
    // change or clear it between two calls. An empty answer is passed on as it is and stands for
    // Cancel.
    session.SetWorkOrderPrompt([this](const WorkOrderDraft& draft) {
      drafts.push_back(draft);
      std::optional<FilledWorkOrder> filled = formAnswer;
      if (filled) {
        filled->callerNo = draft.callerNo;
        filled->message = draft.message;
      }
      return filled;
    });
  }
};

TEST_F(ServerSessionTest, ServesRequestsUnderItsWorkerNumber) {
  const vcl::Variant regions = session.OpenByServerFlag("USER_IDEA_CITY_QUERY", "", 1, -1);
  ASSERT_TRUE(regions.IsPacket());
  EXPECT_GT(regions.AsPacket()->RowCount(), 0u);

  // The last argument joins the customer's number and the worker's number with a tilde; here the
  // worker is the seat's own, so the request is served.
  const vcl::Variant profile = session.SPShouLi("ZEBSC_BOSS", "20027", "13900000000~8001");
  ASSERT_TRUE(profile.IsArray());
  EXPECT_TRUE(profile.At(3).IsPacket());
}

TEST_F(ServerSessionTest, WorksUnderTheServerSessionsWorker) {
  const std::unique_ptr<server::SessionThread> other = DemoSeat("8003");
  ServerSession session8003{*other};
  EXPECT_EQ(session8003.GetWorkerNO(), "8003");
  EXPECT_EQ(session8003.WorkerNo(), QStringLiteral("8003"));
  // The same request that the 8001 seat serves is refused here, because the number after the tilde
  // is not that of this session's worker.
  EXPECT_THROW(session8003.SPShouLi("ZEBSC_BOSS", "20027", "13900000000~8001"),
               server::RequestError);
}

// The session must not wrap or swallow what the server throws: callers get the same exception type
// for queries and for updates.
TEST_F(ServerSessionTest, ServerErrorsReachTheCallerUnchanged) {
  EXPECT_THROW(session.OpenByServerFlag("NO_SUCH_FLAG", "", 1, -1), server::RequestError);
  EXPECT_THROW(session.UpdateByServerFlag("NO_SUCH_FLAG", ""), server::RequestError);
}

TEST_F(ServerSessionTest, KeepsTheCommonInformationRecord) {
  QSignalSpy changed(&session, &ServerSession::commonInfoChanged);

  session.SetCommonInfoField("AcceptPhone", u"13912345678");
  session.SetCommonInfoField("CustomerName", u"张三");
  session.SetCommonInfoField("AcceptPhone", u"13800000000");
  using Fields = QList<QPair<QString, QString>>;
  // Setting a field again replaces its value and keeps its place, so AcceptPhone still comes first
  // although it was written last.
  EXPECT_EQ(session.CommonInformation().Fields(),
            (Fields{{"AcceptPhone", "13800000000"}, {"CustomerName", QStringLiteral("张三")}}));

  session.NewCommonInfo();
  EXPECT_TRUE(session.CommonInformation().Fields().isEmpty());
  EXPECT_EQ(session.CommonInformation().Value("AcceptPhone"), QString());
  // Three fields set and one record started make four signals; replacing an existing value counts
  // too.
  EXPECT_EQ(changed.count(), 4);
}

TEST_F(ServerSessionTest, WorkOrderModuleRecordsAWorkOrder) {
  QSignalSpy recorded(&session, &ServerSession::workOrderRecorded);
  // Starts an empty record, so it has to come before the field is set; the other way round the
  // number would be lost.
  session.NewCommonInfo();
  session.SetCommonInfoField("AcceptPhone", u"13912345678");

  const vcl::Variant result = session.CallDll("Appeal.dll", WorkOrderArray("网速太慢"), true);

  EXPECT_TRUE(result.IsUnassigned());
  EXPECT_EQ(recorded.count(), 1);
  ASSERT_EQ(drafts.size(), 1u);
  // The form's number comes from AcceptPhone in the common record, and its message from the array
  // passed to CallDll.
  EXPECT_EQ(drafts[0].callerNo, QStringLiteral("13912345678"));
  EXPECT_EQ(drafts[0].message, QStringLiteral("网速太慢"));
  const std::vector<server::WorkOrder> orders = session.WorkOrders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].category, "投诉");
  EXPECT_EQ(orders[0].urgency, "紧急");
  EXPECT_EQ(orders[0].description, "请回电");
  EXPECT_EQ(orders[0].state, server::kWorkOrderOpen);
  EXPECT_EQ(orders[0].workerNo, "8001");
  EXPECT_EQ(orders[0].callerNo, "13912345678");
  EXPECT_EQ(orders[0].message, "网速太慢");
  EXPECT_EQ(orders[0].values, (std::vector<std::string>{"4", "00", "CUR", "网速太慢", "工单生成"}));
  // The time of saving is not known in advance, so only its form is checked, as in 2024-01-31
  // 08:05:09.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$)"))
                  .match(QString::fromStdString(orders[0].createdAt))
                  .hasMatch())
      << orders[0].createdAt;
}

// Cancel in the form saves nothing, and the session says so.
TEST_F(ServerSessionTest, CancelledWorkOrderFormSavesNothingAndSaysSo) {
  QSignalSpy recorded(&session, &ServerSession::workOrderRecorded);
  QSignalSpy handled(&session, &ServerSession::workOrderHandled);
  formAnswer.reset();
  session.CallDll("Appeal.dll", WorkOrderArray("网速太慢"), true);
  // The form did open; it is its empty answer that keeps the order from being saved.
  EXPECT_EQ(drafts.size(), 1u);
  EXPECT_TRUE(session.WorkOrders().empty());
  EXPECT_EQ(recorded.count(), 0);
  // A cancelled form still emits workOrderHandled with a text for the operator, while
  // workOrderRecorded stays silent.
  ASSERT_EQ(handled.count(), 1);
  EXPECT_EQ(handled[0][0].toString(), QStringLiteral("已取消生成工单，没有保存任何工单。"));

  formAnswer = FilledWorkOrder{QStringLiteral("咨询"), QStringLiteral("一般"), {}, {}, {}};
  session.CallDll("Appeal.dll", WorkOrderArray("网速太慢"), true);
  const std::vector<server::WorkOrder> orders = session.WorkOrders();
  ASSERT_EQ(orders.size(), 1u);
  ASSERT_EQ(handled.count(), 2);
  // No AcceptPhone was set in this test, so the text says 无 where the number would stand. The
  // order's id is taken from the store, which ties the message to the saved record.
  EXPECT_EQ(
      handled[1][0].toString(),
      QStringLiteral("已保存工单 %1（咨询，一般，手机号码 无），状态：待处理。").arg(orders[0].id));
}

// Neither a missing number nor an empty message prevents saving; both are stored as empty text.
TEST_F(ServerSessionTest, WorkOrderWithoutCustomerHasNoNumber) {
  session.CallDll("Appeal.dll", WorkOrderArray(""), true);
  const std::vector<server::WorkOrder> orders = session.WorkOrders();
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0].callerNo, "");
  EXPECT_EQ(orders[0].message, "");
}

struct ModuleCall {
  const char* moduleFile;
  bool served;
};

// The module name is compared without regard to case but as a whole, so "Appeal.dll.bak" is
// refused. The expected count goes 1, 2 and then stays at 2 through the three refused names, which
// shows that a refusal saves nothing.
TEST_F(ServerSessionTest, OnlyTheWorkOrderModuleIsServed) {
  const ModuleCall calls[] = {{"Appeal.dll", true},
                              {"APPEAL.DLL", true},
                              {"Other.dll", false},
                              {"", false},
                              {"Appeal.dll.bak", false}};
  std::size_t expectedOrders = 0;
  for (const ModuleCall& call : calls) {
    if (call.served) {
      session.CallDll(call.moduleFile, WorkOrderArray("留言"), true);
      ++expectedOrders;
    } else {
      try {
        session.CallDll(call.moduleFile, WorkOrderArray("留言"), true);
        // Reached only when the call did not throw. ADD_FAILURE notes the failure without
        // throwing, so the loop goes on to the next name.
        ADD_FAILURE() << "no error for " << call.moduleFile;
      } catch (const vcl::Exception& error) {
        EXPECT_EQ(std::string(error.what()), std::string("找不到模块 ") + call.moduleFile);
      }
    }
    EXPECT_EQ(session.WorkOrders().size(), expectedOrders) << call.moduleFile;
  }
}

TEST_F(ServerSessionTest, MalformedWorkOrderArrayRecordsNothing) {
  const vcl::Variant malformed[] = {
      vcl::Variant::Array({"4", "00", "CUR"}),                 // no message element
      vcl::Variant::Array({"4", "00", "CUR", 7, "工单生成"}),  // message is no text
      vcl::Variant("not an array")};
  for (const vcl::Variant& parameters : malformed) {
    // Each of the three shapes fails with a variant error: an array too short, a number where the
    // message belongs, and a value that is no array.
    EXPECT_THROW(session.CallDll("Appeal.dll", parameters, true), vcl::EVariantError);
  }
  EXPECT_TRUE(session.WorkOrders().empty());
}

TEST_F(ServerSessionTest, DialogsGoToTheAnswerer) {
  struct Asked {
    OperatorDialog kind;
    QString message;
  };
  std::vector<Asked> asked;
  bool nextAnswer = false;
  // The answerer reads nextAnswer at each call, so the tests below set the reply before they ask.
  session.SetAnswerer([&](OperatorDialog kind, const QString& message) {
    asked.push_back({kind, message});
    return nextAnswer;
  });

  session.InfoDlg("请选择发布区域！", 0xFFFFFFFFu);
  for (const bool answer : {true, false}) {
    nextAnswer = answer;
    // Both answers are tried, so a session that ignored the answerer and returned a constant would
    // fail one round.
    EXPECT_EQ(session.QuesDlg("确定删除当前记录吗?", 0xFFFFFFFFu), answer);
  }

  // The loop ended with nextAnswer at false, so false is the answer expected here as well.
  EXPECT_FALSE(session.QuesDlg("回复内容已修改，确定放弃吗?", zeb::kQuesDefaultNo));

  // One notice, two rounds of the plain question and one cautious question, recorded in the order
  // asked.
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].kind, OperatorDialog::Notice);
  EXPECT_EQ(asked[0].message, QStringLiteral("请选择发布区域！"));
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(asked[i].kind, OperatorDialog::Question);
    EXPECT_EQ(asked[i].message, QStringLiteral("确定删除当前记录吗?"));
  }
  EXPECT_EQ(asked[3].kind, OperatorDialog::CautiousQuestion)
      << "a question whose yes throws work away starts on no";
}

}  // namespace
}  // namespace workstation
