#pragma once

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/ui/UiExport.h"

namespace vcl {

using THandle = std::uint32_t;

// The application object shared by a host and the modules it loads: the
// host's application window handle, its main form, and the standard displays
// for errors and plain messages. One is current per process; a module may
// swap the current one and put it back.
class PLATFORM_UI_EXPORT TApplication {
 public:
  // Fills the process-wide format settings from the user's locale.
  TApplication();
  virtual ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  THandle Handle() const { return handle_; }
  void SetHandle(THandle handle) { handle_ = handle; }

  QWidget* MainForm() const { return mainForm_; }
  void SetMainForm(QWidget* form) { mainForm_ = form; }

  // The standard error display: shows the message in an error box over the
  // main form. Tests put a recorder in its place.
  using Display = std::function<void(const std::string& message)>;
  void ShowException(const std::exception& error);
  void SetErrorDisplay(Display display);
  // The plain message box behind ShowMessage, replaceable the same way.
  void ShowMessageText(const std::string& message);
  void SetMessageDisplay(Display display);

 private:
  THandle handle_ = 0;
  QPointer<QWidget> mainForm_;
  Display errorDisplay_;
  Display messageDisplay_;
};

// The current application object; SetApplication swaps it.
PLATFORM_UI_EXPORT TApplication* Application();
PLATFORM_UI_EXPORT void SetApplication(TApplication* application);

// Shows a plain message box through the current application.
PLATFORM_UI_EXPORT void ShowMessage(const std::string& message);

// Fills FormatSettings() from a locale's short date format; a format that
// spells out the month's name (the C/POSIX locale's) gives yyyy-MM-dd.
PLATFORM_UI_EXPORT void ApplyLocaleFormats(const class QLocale& locale);

}  // namespace vcl
