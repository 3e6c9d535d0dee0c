#pragma once

#include <QWidget>

#include "platform/ui/Application.h"
#include "platform/ui/UiExport.h"

namespace vcl {

// The 32-bit handle of a widget: non-zero, unique while the widget lives,
// allocated on first request and released when the widget is destroyed.
PLATFORM_UI_EXPORT THandle HandleOf(QWidget* widget);
// The live widget with that handle, or nullptr.
PLATFORM_UI_EXPORT QWidget* FindControl(THandle handle);

}  // namespace vcl
