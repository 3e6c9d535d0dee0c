#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "forms/UntUserIdea.h"
#include "platform/ui/DBControls.h"  // the window's widgets, which tests find by name
#include "platform/ui/DBGrid.h"
#include "platform/ui/DateTimePicker.h"
#include "tests/support/Child.h"
#include "tests/support/Packets.h"
#include "tests/support/TestHost.h"

// A feedback window on the test host, with fixture rows the query answers
// with. Deletes reported to the host remove the entry from those rows.
class FeedbackWindowTest : public ::testing::Test {
 protected:
  FeedbackWindowTest();
  ~FeedbackWindowTest() override;

  // Creates and shows the window as the module's entry does.
  TfrmUserIdea& Open();
  // The parameter texts of every request of one flag, in order.
  std::vector<std::string> ParametersOf(const std::string& flag) const;
  // The id of the feedback list's current row, as text.
  std::string CurrentId() const;
  // The text a detail-panel box shows.
  std::string Shown(QWidget* box) const;

  // The widgets of `expected` in the order the focus chain from the first
  // one reaches them.
  static std::vector<QWidget*> FocusOrder(const std::vector<QWidget*>& expected);

  testing_host::TestHost host;
  std::vector<testing_host::Entry> entries;
  TfrmUserIdea* window = nullptr;
};
