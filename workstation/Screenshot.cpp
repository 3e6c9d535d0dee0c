/*
 * Swaps the session's interactive outlets for ones that need nobody, then shows the window, opens
 * the feedback window and grabs the main one. The outlets go in first, so what is raised while the
 * windows open already reaches them.
 */
#include "workstation/Screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <QStringList>
#include <cstdio>
#include <memory>

#include "workstation/MainWindow.h"
#include "workstation/ServerSession.h"
#include "workstation/Workstation.h"

namespace workstation {

namespace {

void PrintToStandardError(const QString& text) {
  std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

}  // namespace

QString TakeScreenshot(Workstation& workstation, const QString& file) {
  // Shared: the display outlives this call.
  const auto errors = std::make_shared<QStringList>();
  workstation.App().SetErrorDisplay(
      [errors](const std::string& message) { *errors << QString::fromStdString(message); });
  workstation.App().SetMessageDisplay(
      [](const std::string& message) { PrintToStandardError(QString::fromStdString(message)); });
  workstation.Session().SetAnswerer([](OperatorDialog, const QString& message) {
    PrintToStandardError(message);
    return false;
  });

  MainWindow& window = workstation.Window();
  window.resize(1280, 800);
  window.show();
  // Handles the pending show and resize events before the module opens its window.
  QApplication::processEvents();
  window.OpenUserIdea();
  // Any collected error ends the run before the grab, one message per line, and no picture is
  // written.
  if (!errors->isEmpty()) {
    return errors->join(QLatin1Char('\n'));
  }
  QApplication::processEvents();
  if (!window.grab().save(file, "PNG")) {
    return QStringLiteral("cannot write %1").arg(file);
  }
  return {};
}

}  // namespace workstation
