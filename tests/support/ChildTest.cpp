// Finding a window's widget by object name: the one child of that name and
// type, and a test failure naming it when there is none or more than one.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <stdexcept>

#include "tests/support/Child.h"

namespace {

using testing_host::Child;

TEST(Child, FindsTheChildOfThatNameAndTypeAtAnyDepth) {
  QWidget window;
  auto* panel = new QWidget(&window);
  auto* caption = new QLabel(panel);
  caption->setObjectName("lblRecc");
  auto* button = new QPushButton(panel);
  button->setObjectName("teBtnQuery");
  EXPECT_EQ(Child<QLabel>(window, "lblRecc"), caption);
  EXPECT_EQ(Child<QPushButton>(window, "teBtnQuery"), button);
  EXPECT_EQ(Child<QWidget>(window, "teBtnQuery"), button);
}

TEST(Child, AMissingNameFailsTheTestWithTheName) {
  QWidget window;
  window.setObjectName("frmUserIdea");
  auto* caption = new QLabel(&window);
  caption->setObjectName("lblRecc");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(Child<QLabel>(window, "teBtnAnsw"), std::runtime_error),
                          "no child named teBtnAnsw of the wanted type in frmUserIdea");
  // A child of that name but another type is not it.
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW(Child<QPushButton>(window, "lblRecc"), std::runtime_error),
                          "no child named lblRecc");
}

TEST(Child, ANameTwoChildrenHaveFailsTheTest) {
  QWidget window;
  for (int i = 0; i < 2; ++i) {
    (new QPushButton(&window))->setObjectName("teBtnQuery");
  }
  EXPECT_NONFATAL_FAILURE(
      EXPECT_THROW(Child<QPushButton>(window, "teBtnQuery"), std::runtime_error),
      "more than one child named teBtnQuery");
}

}  // namespace
