// The module's load and unload notification. Loading only registers the
// notification routine; unloading (process detach) restores the application
// object the module recorded.
#include "library/SavedApplication.h"
#include "platform/ui/Application.h"

vcl::TApplication* SavedApplication = nullptr;

namespace {

constexpr int kProcessDetach = 0;

void DllUnloadProc(int Reason) {
  if (Reason == kProcessDetach && SavedApplication != nullptr) {
    vcl::SetApplication(SavedApplication);
  }
}

// The library's notification routine, delivered process detach when the
// module's static objects go at unload.
struct LibraryNotification {
  using Routine = void (*)(int);
  Routine routine;
  LibraryNotification() : routine(&DllUnloadProc) {}
  ~LibraryNotification() { routine(kProcessDetach); }
  LibraryNotification(const LibraryNotification&) = delete;
  LibraryNotification& operator=(const LibraryNotification&) = delete;
};

const LibraryNotification registration;

}  // namespace
