#pragma once

class QApplication;

namespace workstation {

// The workstation's display name, "客服工作台", which titles the message
// boxes of the host and its modules.
extern const char kDisplayName[];

// Application-wide settings, applied once the QApplication exists and
// before any window: the Chinese display name; zh_CN as the default locale
// with Qt's own translation (qtbase_zh_CN), so that standard buttons, the
// calendar and edit menus read Chinese; and a Song face for the windows'
// font "宋体". A missing translation is reported on standard error and the
// workstation goes on in English for Qt's own texts.
void SetUpApplication(QApplication& application);

}  // namespace workstation
