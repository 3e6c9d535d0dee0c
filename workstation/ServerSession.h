#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "host/HostSession.h"
#include "workstation/CommonInfo.h"
#include "workstation/OperatorDialogs.h"

class QSocketNotifier;
class QTimer;

namespace server {
class ChangeSignal;
class FeedbackServer;
}  // namespace server

namespace workstation {

// The workstation's host session: server requests go to the feedback server
// under the operator's worker number, dialogs go to the answerer, the
// common-information record is kept here, and the work-order module
// "Appeal.dll" is served by recording a work order in the store.
class ServerSession : public QObject, public zeb::HostSession {
  Q_OBJECT
 public:
  // The session's worker is the server session's.
  explicit ServerSession(server::FeedbackServer& server, QObject* parent = nullptr);
  ~ServerSession() override;

  void SetAnswerer(Answerer answerer);
  const CommonInfo& CommonInformation() const { return commonInfo_; }
  const QString& WorkerNo() const { return workerNo_; }

  vcl::Variant OpenByServerFlag(const std::string& serverFlag, const std::string& parameters,
                                int first, int last) override;
  void UpdateByServerFlag(const std::string& serverFlag, const std::string& parameters) override;
  vcl::Variant SPShouLi(const std::string& system, const std::string& requestCode,
                        const std::string& parameters) override;
  std::string GetWorkerNO() override;
  void NewCommonInfo() override;
  void SetCommonInfoField(const std::string& name, const std::u16string& value) override;
  // Throws vcl::Exception for any module but "Appeal.dll".
  vcl::Variant CallDll(const std::string& moduleFile, const vcl::Variant& parameters,
                       bool flag) override;
  void InfoDlg(const std::string& message, std::uint32_t options) override;
  bool QuesDlg(const std::string& message, std::uint32_t options) override;
  // Presence claims and store changes: both stores have them.
  std::uint32_t Offers() override;
  // Watches the store's change signal: the notification socket (PostgreSQL)
  // or, without one, a timer every kChangePollMs (SQLite's data_version).
  void WatchStore(zeb::StoreListener* listener) override;
  static constexpr int kChangePollMs = 250;

 signals:
  void commonInfoChanged();
  void workOrderRecorded();

 private:
  server::FeedbackServer& server_;
  QString workerNo_;  // the server session's, for the status bar
  Answerer answerer_;
  CommonInfo commonInfo_;

  void ArmChangeSignal();
  void ReadChangeSignal();
  zeb::StoreListener* storeListener_ = nullptr;
  std::unique_ptr<server::ChangeSignal> changeSignal_;
  int watchedSocket_ = -1;
  QPointer<QSocketNotifier> socketNotifier_;
  QPointer<QTimer> pollTimer_;
};

}  // namespace workstation
