#include "platform/ui/HandlerGuard.h"

#include <QtGlobal>
#include <exception>

#include "platform/data/Errors.h"
#include "platform/ui/Application.h"

namespace vcl {

namespace {

// Hands the error to the current application's display. The display itself
// must not let an exception escape either, so a failing one is only logged.
void Report(const std::exception& error) {
  TApplication* application = Application();
  if (!application) {
    qWarning("%s", error.what());
    return;
  }
  try {
    application->ShowException(error);
  } catch (const std::exception& displayError) {
    qWarning("%s (%s)", error.what(), displayError.what());
  } catch (...) {
    qWarning("%s", error.what());
  }
}

}  // namespace

void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    Report(error);
  } catch (...) {
    Report(Exception("发生了未知错误"));
  }
}

}  // namespace vcl
