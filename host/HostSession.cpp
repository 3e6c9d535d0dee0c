/*
 * Holds the current session as a borrowed pointer: installing another replaces it without deleting
 * the one before.
 */
#include "host/HostSession.h"

#include "platform/data/Errors.h"

namespace zeb {

namespace {
HostSession* installed = nullptr;
}

void InstallHostSession(HostSession* session) { installed = session; }

HostSession& CurrentHostSession() {
  if (installed == nullptr) {
    throw vcl::EInvalidOperation("宿主未安装客户端会话");
  }
  return *installed;
}

}  // namespace zeb
