/*
 * Tells from the environment and from Qt's platform name whether windows can be shown.
 */
#include "workstation/Display.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QtGlobal>

namespace workstation {

// A variable that is set but empty counts as absent.
bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

bool CanAskOperator() {
  const QString platform = QGuiApplication::platformName();
  return platform != QStringLiteral("offscreen") && platform != QStringLiteral("minimal");
}

// HasDisplay answers yes after this, since it reads the same variable.
void UseOffscreenPlatform() { qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen")); }

}  // namespace workstation
