#pragma once

#include <QString>

class QApplication;

namespace workstation {

// The workstation's display name, "客服工作台", which titles the message
// boxes of the host and its modules.
extern const char kDisplayName[];
// The application's name, which X11 window managers read as the windows'
// class (WM_CLASS) and the desktop entry names as StartupWMClass.
extern const char kApplicationName[];
// The desktop entry (dist/), without ".desktop", and the name of the icon.
extern const char kDesktopFileName[];
// The application's icon in the workstation's resources.
extern const char kIconResource[];

// A window's title as the window manager shows it: Qt adds the display
// name after a title that does not already end with it.
QString ShownTitle(const QString& title);

// Application-wide settings, applied once the QApplication exists and
// before any window: the Chinese display name; the desktop entry and the
// application's icon, which every window, MDI child and message box shows;
// zh_CN as the default locale with Qt's own translation (qtbase_zh_CN), so
// that standard buttons, the calendar and edit menus read Chinese; message
// boxes wide enough for their title as the window manager shows it; and a
// Song face for the windows' font "宋体", which is also the application's
// font, so that windows made in code read as the designed ones. A missing
// translation is reported
// on standard error and the workstation goes on in English for Qt's own
// texts.
void SetUpApplication(QApplication& application);

}  // namespace workstation
