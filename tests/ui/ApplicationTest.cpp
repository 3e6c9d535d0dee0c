/*
 * Checks how the short-date format follows a locale, and how the current application is set,
 * forgotten and used for messages. Both the format and the current application are process-wide,
 * so each test has to leave them as it found them: the format through a fixture, the application
 * by hand or through the recorder.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/data/TextRules.h"
#include "platform/ui/Application.h"
#include "tests/ui/UiTestSupport.h"

namespace {

// Keeps the process-wide short-date format as it was before the test.
class FormatSettingsKept : public ::testing::Test {
 protected:
  void TearDown() override { vcl::FormatSettings().ShortDateFormat = saved_; }

 private:
  // GoogleTest builds a new fixture for each test, so this reads the format just before the test
  // body, and TearDown restores it even after a failed check.
  std::string saved_ = vcl::FormatSettings().ShortDateFormat;
};

struct LocaleCase {
  const char* locale;
  const char* shortDate;
};

// Inherits the restoring fixture so that one locale's format does not leak into the next case.
class LocaleFormats : public FormatSettingsKept,
                      public ::testing::WithParamInterface<LocaleCase> {};

TEST_P(LocaleFormats, ShortDateFormatFollowsTheLocale) {
  vcl::ApplyLocaleFormats(QLocale(QString::fromLatin1(GetParam().locale)));
  EXPECT_EQ(vcl::FormatSettings().ShortDateFormat, GetParam().shortDate);
}

// The C locale spells the month's name ("d MMM yyyy"), which the record set's
// tokens cannot; it gets the ISO order instead.
INSTANTIATE_TEST_SUITE_P(Locales, LocaleFormats,
                         ::testing::Values(LocaleCase{"C", "yyyy-MM-dd"},
                                           LocaleCase{"zh_CN", "yyyy/M/d"},
                                           LocaleCase{"en_US", "M/d/yy"},
                                           LocaleCase{"de_DE", "dd.MM.yy"},
                                           LocaleCase{"ko_KR", "yy. M. d."}),
                         [](const auto& p) { return std::string(p.param.locale); });

TEST_F(FormatSettingsKept, ApplicationTakesTheSystemLocaleAtStart) {
  vcl::ApplyLocaleFormats(QLocale::system());
  const std::string systemFormat = vcl::FormatSettings().ShortDateFormat;
  // A format unlike the system's, so the comparison below holds only if the constructor really
  // applied the locale; without this line the value set above would pass by itself.
  vcl::FormatSettings().ShortDateFormat = "d|M|yy";
  vcl::TApplication application;
  EXPECT_EQ(vcl::FormatSettings().ShortDateFormat, systemFormat);
}

TEST_F(FormatSettingsKept, DateTextUsesTheAppliedFormat) {
  vcl::ApplyLocaleFormats(QLocale(QStringLiteral("zh_CN")));
  // The zh_CN format yyyy/M/d has single-letter tokens, so March 5 is written 3/5 and not 03/05.
  EXPECT_EQ(vcl::DateToStr(vcl::TDateTime::FromParts(2024, 3, 5)), "2024/3/5");
}

TEST(CurrentApplication, SwapsAndForgetsAnApplicationThatGoes) {
  vcl::TApplication* previous = vcl::Application();
  {
    auto application = std::make_unique<vcl::TApplication>();
    vcl::SetApplication(application.get());
    EXPECT_EQ(vcl::Application(), application.get());
  }
  // The application was destroyed at the end of the block while it was current; the pointer must
  // be null then, not left dangling.
  EXPECT_EQ(vcl::Application(), nullptr);
  vcl::SetApplication(previous);
}

TEST(CurrentApplication, MessagesAndErrorsReachTheirDisplays) {
  uitest::RecordingApplication recorder;
  vcl::ShowMessage("生成工单失败");
  recorder.App().ShowException(std::runtime_error("查询失败"));
  // Comparing whole lists also shows that neither text reached the other display.
  EXPECT_EQ(recorder.Messages(), std::vector<std::string>{"生成工单失败"});
  EXPECT_EQ(recorder.Errors(), std::vector<std::string>{"查询失败"});
}

}  // namespace
