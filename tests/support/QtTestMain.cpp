// GoogleTest main for tests that need widgets: one QApplication for the run,
// and a modal dialog no test expects fails that test instead of blocking it.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/ModalDriver.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM",
          qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  testing_host::InstallModalWatchdog();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
