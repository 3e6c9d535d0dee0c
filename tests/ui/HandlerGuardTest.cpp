/*
 * Tests the guard around event handlers, which keeps exceptions from leaving a handler and sends
 * their text to the current application's error display. The cases cover handlers that throw
 * nothing, known exceptions or a foreign type, and displays that are absent or fail themselves. A
 * recording application collects the reported texts for comparison.
 */
#include <gtest/gtest.h>

#include <QString>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/data/Errors.h"
#include "platform/ui/HandlerGuard.h"
#include "tests/ui/UiTestSupport.h"

namespace {

struct GuardCase {
  const char* name;
  std::function<void()> handler;
  bool reported;
  std::string message;  // expected text; empty: any non-empty text
};

class HandlerGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(HandlerGuard, RoutesWhatTheHandlerThrowsToTheErrorDisplay) {
  uitest::RecordingApplication recorder;
  const GuardCase& c = GetParam();
  EXPECT_NO_THROW(vcl::RunGuarded(c.handler));
  // A handler that does not throw must leave the display untouched, so the message is not looked
  // at.
  if (!c.reported) {
    EXPECT_TRUE(recorder.Errors().empty());
    return;
  }
  ASSERT_EQ(recorder.Errors().size(), 1u);
  if (c.message.empty())
    EXPECT_FALSE(recorder.Errors().front().empty());
  else
    EXPECT_EQ(recorder.Errors().front(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Handlers, HandlerGuard,
    ::testing::Values(
        GuardCase{"quiet", [] {}, false, ""},
        GuardCase{"standard", [] { throw std::runtime_error("磁盘已满"); }, true, "磁盘已满"},
        GuardCase{"platform", [] { throw vcl::EDatabaseError("字段不存在"); }, true, "字段不存在"},
        GuardCase{"foreign", [] { throw 42; }, true, ""}),
    uitest::CaseName());

TEST(HandlerGuardWithoutDisplay, NoCurrentApplicationStillSwallowsTheError) {
  vcl::TApplication* previous = vcl::Application();
  // The current application is shared by the whole process, so it is put back at the end for later
  // tests.
  vcl::SetApplication(nullptr);
  EXPECT_NO_THROW(vcl::RunGuarded([] { throw std::runtime_error("无人显示"); }));
  EXPECT_NO_THROW(vcl::ShowMessage("无人显示"));
  vcl::SetApplication(previous);
}

TEST(HandlerGuardWithoutDisplay, FailingDisplayDoesNotLetTheErrorOut) {
  uitest::RecordingApplication recorder;
  // The display throws while the first error is being reported, and this second exception must not
  // escape either.
  recorder.App().SetErrorDisplay(
      [](const std::string&) { throw std::logic_error("display broken"); });
  EXPECT_NO_THROW(vcl::RunGuarded([] { throw std::runtime_error("原错误"); }));
}

struct Handlers {
  int calls = 0;
  void Count() { ++calls; }
  void Fail() { throw vcl::EInvalidOperation("不能这样做"); }
};

TEST(GuardedSlot, IgnoresTheSignalArgumentsAndGuardsTheMethod) {
  uitest::RecordingApplication recorder;
  Handlers handlers;
  // The wrapper can be called with arguments that the method does not take, and they are dropped.
  // This lets one method without parameters serve signals of different signatures.
  vcl::Guarded(&handlers, &Handlers::Count)(3, QStringLiteral("ignored"));
  vcl::Guarded(&handlers, &Handlers::Count)();
  EXPECT_EQ(handlers.calls, 2);
  EXPECT_NO_THROW(vcl::Guarded(&handlers, &Handlers::Fail)(true));
  EXPECT_EQ(recorder.Errors(), std::vector<std::string>{"不能这样做"});
}

}  // namespace
