#include "library/ShowUserIdea.h"

#include "forms/ModuleReferences.h"
#include "forms/UntUserIdea.h"
#include "library/SavedApplication.h"
#include "platform/ui/Application.h"

using useridea::frmUserIdea;

std::uint32_t ShowUserIdea(std::uint32_t AppHandle) {
  // Nothing may cross the C boundary: every error ends in a 0 result.
  try {
    if (SavedApplication == nullptr) {
      SavedApplication = vcl::Application();
      if (SavedApplication == nullptr) {
        return 0;  // a host without an application object cannot hold the window
      }
      SavedApplication->SetHandle(AppHandle);
    }
    if (frmUserIdea == nullptr) {
      frmUserIdea = vcl::CreateMdiChild<TfrmUserIdea>(vcl::Application()->MainForm());
    }
    frmUserIdea->Show();
    return frmUserIdea->Handle();
  } catch (...) {
    delete frmUserIdea;
    frmUserIdea = nullptr;
    return 0;
  }
}
