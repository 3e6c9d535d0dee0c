#pragma once

#include <QWidget>

#include "platform/ui/Application.h"

namespace vcl {

// The 32-bit handle of a widget: non-zero, unique while the widget lives,
// allocated on first request and released when the widget is destroyed.
THandle HandleOf(QWidget* widget);
// The live widget with that handle, or nullptr.
QWidget* FindControl(THandle handle);

}  // namespace vcl
