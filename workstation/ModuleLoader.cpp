/*
 * Finds the module file, opens it with dlopen and calls its exported function. The library and the
 * entry point are kept after the first success, so later calls go straight to the module. Failures
 * on the way become an error text in ShowResult.
 */
#include "workstation/ModuleLoader.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <utility>

namespace workstation {

namespace {

constexpr char kEntryName[] = "ShowUserIdea";
constexpr char kModuleFile[] = "UserIdea.so";

// dlerror clears its state when read, so this can be asked only once for a failure.
QString LastDlError() {
  const char* text = dlerror();
  return text != nullptr ? QString::fromLocal8Bit(text) : QStringLiteral("未知原因");
}

}  // namespace

QStringList ModuleLoader::ModuleSearchPath(const QString& executableDir) {
  const QString file = QString::fromLatin1(kModuleFile);
  return {QDir::cleanPath(executableDir + QLatin1Char('/') +
                          QLatin1String(USERIDEA_MODULE_DIR_FROM_BIN) + QLatin1Char('/') + file),
          QDir::cleanPath(executableDir + QLatin1Char('/') + file)};
}

QString ModuleLoader::FindModule(const QString& executableDir) {
  const QStringList candidates = ModuleSearchPath(executableDir);
  const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                  [](const QString& path) { return QFileInfo(path).isFile(); });
  return found != candidates.cend() ? *found : candidates.first();
}

QString ModuleLoader::DefaultModulePath() {
  return FindModule(QCoreApplication::applicationDirPath());
}

ModuleLoader::ModuleLoader(QString modulePath) : modulePath_(std::move(modulePath)) {}

ModuleLoader::~ModuleLoader() {
  if (library_ != nullptr) {
    dlclose(library_);
  }
}

// The members are set only at the very end, so a failure leaves the loader as it was and the next
// ShowUserIdea tries again.
QString ModuleLoader::Load() {
  if (!QFileInfo(modulePath_).isFile()) {
    return QStringLiteral("找不到模块文件 %1").arg(modulePath_);
  }
  // An absolute path, so that dlopen opens this file and searches nowhere else.
  const QByteArray file = QFile::encodeName(QFileInfo(modulePath_).absoluteFilePath());
  // RTLD_NOW resolves the module's functions here, so a missing one is reported as a load failure
  // instead of ending the process at a later call. RTLD_LOCAL keeps the module's symbols out of
  // the lookup for libraries loaded afterwards.
  void* library = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    return QStringLiteral("无法加载模块 %1：%2").arg(modulePath_, LastDlError());
  }
  dlerror();  // a symbol may legitimately be null; only dlerror tells a failure apart
  void* symbol = dlsym(library, kEntryName);
  if (const char* failure = dlerror(); failure != nullptr || symbol == nullptr) {
    const QString reason =
        failure != nullptr ? QString::fromLocal8Bit(failure) : QStringLiteral("导出为空");
    dlclose(library);
    return QStringLiteral("模块 %1 没有导出 %2：%3")
        .arg(modulePath_, QLatin1String(kEntryName), reason);
  }
  library_ = library;
  entry_ = reinterpret_cast<Entry>(symbol);
  return {};
}

ShowResult ModuleLoader::ShowUserIdea(vcl::THandle appHandle) {
  if (entry_ == nullptr) {
    // Loading sets the entry or says why it could not.
    const QString failure = Load();
    if (entry_ == nullptr) {
      return {0, failure};
    }
  }
  vcl::THandle window = 0;
  try {
    window = entry_(appHandle);
  } catch (const std::exception& error) {
    return {0, QStringLiteral("用户心语模块出错：%1").arg(QString::fromUtf8(error.what()))};
  } catch (...) {
    return {0, QStringLiteral("用户心语模块出错：未知错误")};
  }
  // ShowResult::Ok looks only at the error text, so a zero handle must be given one or it would
  // pass for success.
  if (window == 0) {
    return {0, QStringLiteral("用户心语窗口未能打开")};
  }
  return {window, {}};
}

}  // namespace workstation
