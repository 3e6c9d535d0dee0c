#include "workstation/Screenshot.h"

#include <QApplication>
#include <QPixmap>
#include <cstdio>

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
  QString firstError;
  const auto report = [&firstError](const std::string& message) {
    const QString text = QString::fromStdString(message);
    PrintToStandardError(text);
    if (firstError.isEmpty()) {
      firstError = text;
    }
  };
  workstation.App().SetErrorDisplay(report);
  workstation.App().SetMessageDisplay(
      [](const std::string& message) { PrintToStandardError(QString::fromStdString(message)); });
  workstation.Session().SetAnswerer([](OperatorDialog, const QString& message) {
    PrintToStandardError(message);
    return false;
  });

  MainWindow& window = workstation.Window();
  window.resize(1280, 800);
  window.show();
  QApplication::processEvents();
  if (const ShowResult opened = window.OpenUserIdea(); !opened.Ok()) {
    return opened.error;
  }
  if (!firstError.isEmpty()) {
    return firstError;
  }
  QApplication::processEvents();
  if (!window.grab().save(file, "PNG")) {
    return QStringLiteral("cannot write %1").arg(file);
  }
  return {};
}

}  // namespace workstation
