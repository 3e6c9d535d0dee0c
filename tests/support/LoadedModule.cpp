/*
 * Loads a shared library, resolves its entry point and keeps the error text when either step
 * fails.
 */
#include "tests/support/LoadedModule.h"

#include <dlfcn.h>

#include <utility>

namespace testing_host {

LoadedModule::LoadedModule(std::string path) : path_(std::move(path)) {
  handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    error_ = dlerror();
    return;
  }
  show_ = reinterpret_cast<ShowUserIdeaFn>(dlsym(handle_, "ShowUserIdea"));
  if (show_ == nullptr) {
    error_ = "ShowUserIdea not exported";
  }
}

LoadedModule::~LoadedModule() { Unload(); }

bool LoadedModule::Unload() {
  if (handle_ != nullptr) {
    dlclose(handle_);
    handle_ = nullptr;
    show_ = nullptr;
  }
  // RTLD_NOLOAD finds the library only if it is still loaded, and then adds a reference, which
  // must be closed again.
  void* still = dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (still != nullptr) {
    dlclose(still);
    return false;
  }
  return true;
}

}  // namespace testing_host
