#pragma once

namespace vcl {
class TApplication;
}

// The application object that was current at the first ShowUserIdea call;
// it is made current again when the module unloads.
extern vcl::TApplication* SavedApplication;
