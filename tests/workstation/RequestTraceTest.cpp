/*
 * Checks the one log line that a traced request leaves: its flag, its parameters in brackets, what
 * it gave and how long it took. The fixture puts its own Qt message handler in place for the
 * length of a test and collects the lines of the request category, which the tests then compare by
 * their start, since the time at the end varies. Requests are traced directly through TraceRequest
 * with canned answers, and once through a whole Workstation that files a work order.
 */
#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <optional>

#include "platform/data/DataPacket.h"
#include "platform/data/Errors.h"
#include "workstation/RequestTrace.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

namespace workstation {
namespace {

// A Qt message handler is a plain function pointer and carries no state, so Capture reaches the
// running test's list through this pointer. It is null between tests.
QStringList* captured = nullptr;

void Capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
  if (captured != nullptr && QLatin1String(context.category) == "workstation.requests") {
    captured->append(message);
  }
}

// Catches what the request category logs; the trace is off again afterwards.
class RequestTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    captured = &lines;
    previous_ = qInstallMessageHandler(Capture);
  }
  // The handler goes back before the pointer is cleared and the list dies with the fixture. Filter
  // rules are process-wide, so without the reset SilentUntilEnabled would depend on which tests
  // ran before it.
  void TearDown() override {
    qInstallMessageHandler(previous_);
    captured = nullptr;
    QLoggingCategory::setFilterRules(QString());
  }

  QStringList lines;

 private:
  QtMessageHandler previous_ = nullptr;
};

vcl::Variant PacketOf(int rows) {
  vcl::DataPacketBuilder builder({{"c0"}});
  for (int row = 0; row < rows; ++row) {
    builder.AddText("x").EndRow();
  }
  return builder.Build();
}

struct TracedRequest {
  const char* name;
  std::string flag;
  std::string parameters;
  std::function<vcl::Variant()> answer;
  QString outcome;  // what the line says the request gave
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const TracedRequest& request, std::ostream* out) { *out << request.name; }

class RequestTraceCases : public RequestTraceTest,
                          public ::testing::WithParamInterface<TracedRequest> {};

TEST_P(RequestTraceCases, LogsFlagParametersOutcomeAndTime) {
  const TracedRequest& request = GetParam();
  EnableRequestTrace();
  TraceRequest(request.flag, request.parameters, request.answer);

  ASSERT_EQ(lines.size(), 1);
  // The deletion case expects "USER_IDEA_DELETE [17] -> done ". The closing space ends the
  // outcome, so that a longer one with the same beginning does not match.
  const QString expected = QStringLiteral("%1 [%2] -> %3 ")
                               .arg(QString::fromStdString(request.flag),
                                    QString::fromStdString(request.parameters), request.outcome);
  EXPECT_TRUE(lines[0].startsWith(expected)) << lines[0].toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"( \d+ ms$)")).match(lines[0]).hasMatch())
      << lines[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RequestTraceCases,
    ::testing::Values(
        TracedRequest{"packet", "USER_IDEA_CITY_QUERY", "", [] { return PacketOf(3); }, "3 rows"},
        TracedRequest{"business_support", "ZEBSC_BOSS/20027", "13900000000~8001",
                      [] {
                        // The packet sits in the fourth element here, and the outcome must still
                        // count its rows.
                        return vcl::Variant::Array({"", "", "", PacketOf(1)});
                      },
                      "1 rows"},
        TracedRequest{"update", "USER_IDEA_DELETE", "17", [] { return vcl::Variant(); }, "done"}),
    [](const auto& testParam) { return std::string(testParam.param.name); });

TEST_F(RequestTraceTest, LogsTheErrorAndLetsItThrough) {
  EnableRequestTrace();
  // The lambda only throws, so its return type is spelled out; it would otherwise be deduced as
  // void.
  EXPECT_THROW(TraceRequest("USER_IDEA_QUERY", "0~",
                            []() -> vcl::Variant { throw vcl::Exception("字段数目不对"); }),
               vcl::Exception);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("USER_IDEA_QUERY [0~] -> error: 字段数目不对 ")))
      << lines[0].toStdString();
}

// The workstation's own requests are traced as the module's are: the 工单
// dock's read of the orders, and a saved order with what the form said and
// what the module was run with.
TEST_F(RequestTraceTest, TracesTheWorkstationsWorkOrderRequests) {
  Options options;
  options.databasePath = QStringLiteral(":memory:");
  options.workerNo = QStringLiteral("8001");
  options.trace = true;
  Workstation host(options, QStringLiteral("/nonexistent/UserIdea.so"));
  // Answers in place of the form: the caller's number and the message pass through from the draft,
  // the other three values are filled in.
  host.Session().SetWorkOrderPrompt([](const WorkOrderDraft& draft) {
    return std::optional<FilledWorkOrder>(
        FilledWorkOrder{QStringLiteral("投诉"), QStringLiteral("紧急"), draft.callerNo,
                        draft.message, QStringLiteral("多收了话费")});
  });
  host.Session().SetCommonInfoField("AcceptPhone", u"13912345678");
  // Drops what start-up logged, so the count below covers the call alone.
  lines.clear();
  host.Session().CallDll("Appeal.dll",
                         vcl::Variant::Array({"4", "00", "CUR", "话费有误", "工单生成"}), true);

  // The filing comes first and the list is read after it, hence 1 row. The message appears twice:
  // once from the form, once among the five arguments of the call.
  const QStringList expected{
      QStringLiteral("WORK_ORDER_FILE [13912345678~投诉~紧急~话费有误~多收了话费~4~00~CUR~话费有误~"
                     "工单生成] -> order 1 "),
      QStringLiteral("WORK_ORDER_LIST [8001] -> 1 rows ")};
  // Fatal on a mismatch, because the loop indexes lines by the expected count.
  ASSERT_EQ(lines.size(), expected.size()) << lines.join(QLatin1Char('\n')).toStdString();
  for (qsizetype line = 0; line < expected.size(); ++line) {
    EXPECT_TRUE(lines[line].startsWith(expected[line])) << lines[line].toStdString();
  }
}

// With the trace off, the request still runs and its answer comes back whole.
TEST_F(RequestTraceTest, SilentUntilEnabled) {
  const vcl::Variant answer = TraceRequest("USER_IDEA_CITY_QUERY", "", [] { return PacketOf(2); });
  EXPECT_EQ(answer.AsPacket()->RowCount(), 2u);
  EXPECT_TRUE(lines.isEmpty());
}

}  // namespace
}  // namespace workstation
