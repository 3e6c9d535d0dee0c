#pragma once

#include <QObject>
#include <QPointer>

#include "host/HostExport.h"
#include "host/ZEBClient.h"

namespace zeb {

// The host's theme component: linked to a host client, with its automatic
// detection switch. It paints nothing here.
class ZEBHOST_EXPORT TZEBTheme : public QObject {
  Q_OBJECT
 public:
  explicit TZEBTheme(QObject* owner = nullptr);
  TZEBClient* ZEBClient() const { return client_; }
  void SetZEBClient(TZEBClient* client) { client_ = client; }
  bool AutoDetect() const { return autoDetect_; }
  void SetAutoDetect(bool on) { autoDetect_ = on; }

 private:
  QPointer<TZEBClient> client_;
  bool autoDetect_ = true;
};

}  // namespace zeb
