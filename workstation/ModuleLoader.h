#pragma once

#include <QString>
#include <QStringList>

#include "platform/ui/Application.h"

namespace workstation {

// What calling the module's export gave: the feedback window's handle, or
// the reason it could not be opened, readable by the operator.
struct ShowResult {
  vcl::THandle window = 0;
  QString error;
  bool Ok() const { return error.isEmpty(); }
};

// Loads the 用户心语 module (UserIdea.so) and calls its one export,
// ShowUserIdea, the way a host runs a plug-in: each step is checked and a
// failure comes back as a value with its reason; nothing thrown inside the
// module gets past the call. The module stays loaded until the loader goes,
// so the loader must outlive every window the module created.
class ModuleLoader {
 public:
  // Where a workstation in `executableDir` looks for UserIdea.so, in order:
  // the installed module folder, then beside the executable (the build tree).
  static QStringList ModuleSearchPath(const QString& executableDir);
  // The first file of the search path that exists; the first entry when
  // none does, so that the error names where the module belongs.
  static QString FindModule(const QString& executableDir);
  // FindModule for the running executable.
  static QString DefaultModulePath();

  explicit ModuleLoader(QString modulePath = DefaultModulePath());
  ~ModuleLoader();
  ModuleLoader(const ModuleLoader&) = delete;
  ModuleLoader& operator=(const ModuleLoader&) = delete;

  const QString& ModulePath() const { return modulePath_; }

  // Loads the module on first use (again after a failed load), then calls
  // ShowUserIdea with the host's application window handle.
  ShowResult ShowUserIdea(vcl::THandle appHandle);

 private:
  using Entry = vcl::THandle (*)(vcl::THandle);
  // Empty on success, else why the module could not be loaded.
  QString Load();

  QString modulePath_;
  void* library_ = nullptr;
  Entry entry_ = nullptr;
};

}  // namespace workstation
