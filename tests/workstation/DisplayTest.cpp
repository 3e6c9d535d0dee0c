/*
 * Checks when HasDisplay reports a display and what UseOffscreenPlatform leaves in the
 * environment. The fixture takes the three variables out before each test and puts them back after
 * it, so results do not depend on the machine, and a platform set by one test does not reach the
 * next.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <array>

#include "workstation/Display.h"

namespace workstation {
namespace {

constexpr std::array<const char*, 3> kVariables = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};

// Clears the display variables for one test and puts them back afterwards.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      saved_[i] = qgetenv(kVariables[i]);
      // Kept apart from the value, because an unset variable and an empty one both read as an
      // empty array.
      wasSet_[i] = qEnvironmentVariableIsSet(kVariables[i]);
      qunsetenv(kVariables[i]);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < kVariables.size(); ++i) {
      if (wasSet_[i]) {
        qputenv(kVariables[i], saved_[i]);
      } else {
        qunsetenv(kVariables[i]);
      }
    }
  }

 private:
  std::array<QByteArray, 3> saved_;
  std::array<bool, 3> wasSet_{};
};

TEST_F(DisplayTest, AnyOfTheVariablesGivesADisplay) {
  EXPECT_FALSE(HasDisplay());
  for (const char* variable : kVariables) {
    qputenv(variable, QByteArrayLiteral("x"));
    EXPECT_TRUE(HasDisplay()) << variable;
    qunsetenv(variable);
  }
  qputenv("DISPLAY", QByteArray());
  EXPECT_FALSE(HasDisplay()) << "an empty DISPLAY is no display";
}

TEST_F(DisplayTest, OffscreenPlatformCountsAsDisplay) {
  UseOffscreenPlatform();
  EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"), QByteArrayLiteral("offscreen"));
  EXPECT_TRUE(HasDisplay());
}

}  // namespace
}  // namespace workstation
