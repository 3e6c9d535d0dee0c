#pragma once

namespace workstation {

// Whether Qt has a screen to use: an X11 or Wayland display, or a platform
// chosen explicitly through QT_QPA_PLATFORM.
bool HasDisplay();

// Whether the running application has an operator to ask: a platform that
// shows its windows, not the offscreen or minimal one. Needs the
// QGuiApplication.
bool CanAskOperator();

// Chooses Qt's offscreen platform; call before the QApplication is created.
void UseOffscreenPlatform();

}  // namespace workstation
