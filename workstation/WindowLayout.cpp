#include "workstation/WindowLayout.h"

#include <QMainWindow>
#include <QScreen>
#include <QSettings>

namespace workstation {

namespace {

const QString kGeometry = QStringLiteral("mainWindow/geometry");
const QString kState = QStringLiteral("mainWindow/state");

void FirstRunSize(QMainWindow& window) {
  QSize size(1280, 800);
  if (const QScreen* screen = window.screen(); screen != nullptr) {
    size = size.boundedTo(screen->availableGeometry().size());
  }
  window.resize(size);
}

}  // namespace

bool RestoreWindowLayout(QMainWindow& window, const QSettings& settings) {
  if (!window.restoreGeometry(settings.value(kGeometry).toByteArray())) {
    FirstRunSize(window);
    return false;
  }
  window.restoreState(settings.value(kState).toByteArray());
  return true;
}

void SaveWindowLayout(const QMainWindow& window, QSettings& settings) {
  settings.setValue(kGeometry, window.saveGeometry());
  settings.setValue(kState, window.saveState());
}

}  // namespace workstation
