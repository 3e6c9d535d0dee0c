// GoogleTest main for the tests of the workstation on screens of common
// sizes: the offscreen platform gets the screens of OFFSCREEN_SCREENS (a
// configuration file of its own, side by side, the first one primary), and
// the application is set up as the workstation's own main sets it up; a
// modal dialog no test expects fails that test instead of blocking it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

#include "tests/support/ModalDriver.h"
#include "workstation/ApplicationSetup.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen:configfile=") + OFFSCREEN_SCREENS);
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  workstation::SetUpApplication(app);
  testing_host::InstallModalWatchdog();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
