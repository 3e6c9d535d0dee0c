// GoogleTest main for the tests of how the workstation looks: the
// application is set up as the workstation's own main sets it up, and
// settings go to a test location, never the user's; a modal dialog no test
// expects fails that test instead of blocking it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "tests/support/ModalDriver.h"
#include "workstation/ApplicationSetup.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  workstation::SetUpApplication(app);
  testing_host::InstallModalWatchdog();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
