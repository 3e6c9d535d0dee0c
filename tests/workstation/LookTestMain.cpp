// GoogleTest main for the tests of how the workstation looks: the
// application is set up as the workstation's own main sets it up, and
// settings go to a test location, never the user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "workstation/ApplicationSetup.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  workstation::SetUpApplication(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
