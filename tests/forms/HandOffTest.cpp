// Customer information and work-order hand-offs.
#include "platform/data/Errors.h"
#include "tests/forms/FeedbackWindowFixture.h"

namespace {

using testing_host::Child;

// Triggers the two hand-off menu items and compares what the recording host session received: the
// sequence of requests, the shared fields and the module's parameters. Operations turns each
// recorded request into one text, so a test can assert the exact order. Fixture rows are changed
// before Open, which loads them, and the log is cleared after it where the opening's own requests
// would be counted too. The last two tests let a step fail and check which display gets the error.
class HandOffTest : public FeedbackWindowTest {
 protected:
  std::vector<std::string> Operations() const {
    std::vector<std::string> ops;
    for (const auto& r : host.session.requests) {
      // A request without a flag leaves a bare colon at the end, as in NewCommonInfo: below.
      ops.push_back(r.operation + ":" + r.flag);
    }
    return ops;
  }
};

TEST_F(HandOffTest, CustomerInformationGetsTheNumberOnly) {
  entries[1].callerno = "15912345678";
  Open();
  window->cdsWebFaq.SetRecNo(2);
  host.session.ClearLog();
  Child<QAction>(*window, "pmiUserInfo")->trigger();
  EXPECT_EQ(Operations(), std::vector<std::string>{"SetCommonInfoField:AcceptPhone"});
  EXPECT_EQ(host.session.commonInfo.at("AcceptPhone"), u"15912345678");
  // Unlike the work order, this hand-off must not start a new record.
  EXPECT_EQ(host.session.newCommonInfoCount, 0);
}

TEST_F(HandOffTest, WorkOrderStartsARecordAndRunsTheModule) {
  // The ~ separates values in the query's parameter text; here the message travels as its own
  // array element and must arrive whole.
  entries[0].ques = "信号差~请处理";
  Open();
  host.session.ClearLog();
  Child<QAction>(*window, "pmiGenAppeal")->trigger();
  EXPECT_EQ(Operations(),
            (std::vector<std::string>{"NewCommonInfo:", "SetCommonInfoField:AcceptPhone",
                                      "CallDll:Appeal.dll"}));
  EXPECT_EQ(host.session.commonInfo.at("AcceptPhone"), u"13800000001");
  ASSERT_EQ(host.session.callDllParameters.size(), 1u);
  const vcl::Variant& array = host.session.callDllParameters[0];
  ASSERT_EQ(array.ArrayLength(), 5u);
  const char* expected[] = {"4", "00", "CUR", "信号差~请处理", "工单生成"};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(array.At(i).AsText(), expected[i]) << i;
  }
  EXPECT_EQ(host.session.callDllFlags, std::vector<bool>{true});
  EXPECT_TRUE(host.messages.empty());
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(HandOffTest, EmptyListHandsOverEmptyTexts) {
  entries.clear();
  Open();
  Child<QAction>(*window, "pmiUserInfo")->trigger();
  EXPECT_EQ(host.session.commonInfo.at("AcceptPhone"), u"");
  Child<QAction>(*window, "pmiGenAppeal")->trigger();
  ASSERT_EQ(host.session.callDllParameters.size(), 1u);
  EXPECT_EQ(host.session.callDllParameters[0].ArrayLength(), 5u);
  // Element 3 is the message. Without a current row it is empty, but the array keeps its five
  // elements.
  EXPECT_EQ(host.session.callDllParameters[0].At(3).AsText(), "");
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(HandOffTest, FailingWorkOrderModuleIsShownByItsMessage) {
  Open();
  host.session.FailCallDll("工单模块不可用");
  Child<QAction>(*window, "pmiGenAppeal")->trigger();
  EXPECT_EQ(host.messages, std::vector<std::string>{"工单模块不可用"});
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(HandOffTest, FailingCommonInformationStopsBeforeTheModule) {
  Open();
  // A host that refuses the number: the standard error display, no module run.
  class RefusingSession : public testing_host::RecordingHostSession {
    void SetCommonInfoField(const std::string&, const std::u16string&) override {
      throw vcl::Exception("客户资料不可用");
    }
  } refusing;
  // Swapped in after Open, so that the opening itself runs on the normal session.
  zeb::InstallHostSession(&refusing);
  Child<QAction>(*window, "pmiGenAppeal")->trigger();
  // Put back before refusing goes out of scope, or the host would be left with a pointer to a
  // destroyed session.
  zeb::InstallHostSession(&host.session);
  EXPECT_EQ(host.errors, std::vector<std::string>{"客户资料不可用"});
  EXPECT_TRUE(refusing.callDllParameters.empty());
  EXPECT_TRUE(host.messages.empty());
}

}  // namespace
