#pragma once

#include <cstdint>
#include <string>

namespace testing_host {

// The built module loaded as a host loads it: dlopen, ShowUserIdea resolved
// by name. Unloading checks that the library really left the process, so the
// next load starts with fresh module state.
class LoadedModule {
 public:
  using ShowUserIdeaFn = std::uint32_t (*)(std::uint32_t);

  explicit LoadedModule(std::string path);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  bool Loaded() const { return handle_ != nullptr && show_ != nullptr; }
  const std::string& Error() const { return error_; }
  std::uint32_t ShowUserIdea(std::uint32_t appHandle) const { return show_(appHandle); }

  // Returns whether the library is gone from the process afterwards.
  bool Unload();

 private:
  std::string path_;
  void* handle_ = nullptr;
  ShowUserIdeaFn show_ = nullptr;
  std::string error_;
};

}  // namespace testing_host
