#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "host/HostSession.h"
#include "protocol/LiveProtocol.h"
#include "workstation/CommonInfo.h"
#include "workstation/GuiMailbox.h"
#include "workstation/OperatorDialogs.h"
#include "workstation/RequestWait.h"
#include "workstation/WorkOrderForm.h"

class QSocketNotifier;
class QTimer;

namespace server {
class ChangeSignal;
class FeedbackServer;
class SessionThread;
struct WorkOrder;
}  // namespace server

namespace workstation {

class ReplyDrafts;

// The workstation's host session: server requests go to the feedback server
// under the operator's worker number, dialogs go to the answerer, the
// common-information record is kept here, and the work-order module
// "Appeal.dll" is served by the work-order form, whose order is saved in the
// store. The server and its store live on their own thread (SessionThread);
// every request goes there through a RequestWait, shown as waiting and open
// to cancelling when it takes longer than a moment, and so does every other
// use of the store (the change signal, the work orders, forgetting a list).
class ServerSession : public QObject, public zeb::HostSession {
  Q_OBJECT
 public:
  // The session's worker is the server session's.
  explicit ServerSession(server::SessionThread& seat, QObject* parent = nullptr);
  // Stops watching and waits for what it posted to the store's thread.
  ~ServerSession() override;

  void SetAnswerer(Answerer answerer);
  // Where the operator's unsent replies are kept; none, none are kept.
  void SetReplyDrafts(ReplyDrafts* drafts) { drafts_ = drafts; }
  void SetWorkOrderPrompt(WorkOrderPrompt prompt);
  const CommonInfo& CommonInformation() const { return commonInfo_; }
  const QString& WorkerNo() const { return workerNo_; }
  RequestWait& Wait() { return wait_; }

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
  // Drafts when they are kept, the newest version of an entry and undoing
  // one's own delete, which the feedback server answers on every store.
  std::uint32_t Offers() override;
  std::string ReplyDraft(const std::string& entryId) override;
  void KeepReplyDraft(const std::string& entryId, const std::string& reply) override;
  void DropReplyDraft(const std::string& entryId) override;
  void SetCommonInfoChosen(CommonInfoChosen chosen) override;
  // The operator picked a field in the customer view: the module is told.
  void ChooseCommonInfo(const QString& field);
  // Watches the store's change signal: the notification socket (PostgreSQL)
  // or, without one, a timer every kChangePollMs (SQLite's data_version).
  // The signal is made and read on the store's thread; what it tells
  // arrives during a request is told to the listener after the request.
  void WatchStore(zeb::StoreListener* listener) override;
  static constexpr int kChangePollMs = 250;
  // After a read of the notification socket that found news, the socket is
  // left unwatched this long: the store announces its changes at most once
  // a pace, so notifications that come faster (while a transaction holds
  // the announcements' pace row, or anyone's NOTIFY on the channel) are read
  // together rather than each waking this thread and the store's. A
  // notification is read at most this much later, within the window's fold
  // of its questions (protocol::kChangesFoldMs).
  static constexpr int kNotificationPauseMs = protocol::kAnnouncePaceMs;

  // The session's work orders, oldest first (a request like the others).
  std::vector<server::WorkOrder> WorkOrders();
  // The operator's list is gone: see FeedbackServer::ForgetList. Posted,
  // without waiting.
  void ForgetList();

 signals:
  void commonInfoChanged();
  void workOrderRecorded();
  // What a run of the work-order module did, in a sentence for the operator.
  void workOrderHandled(const QString& outcome);
  // What the store did by itself for a request (a failover to another
  // server), one line for the operator.
  void storeNotice(const QString& line);

 private:
  // Runs `call` with the feedback server on the store's thread, through
  // the wait, and then passes on the store's notice.
  vcl::Variant Forward(const std::function<vcl::Variant(server::FeedbackServer&)>& call);

  server::SessionThread& seat_;
  QString workerNo_;  // the server session's, for the status bar
  Answerer answerer_;
  WorkOrderPrompt askWorkOrder_;
  CommonInfo commonInfo_;
  CommonInfo replacedInfo_;  // the record before the last NewCommonInfo
  void KeepSubscriberForWorkOrder();
  ReplyDrafts* drafts_ = nullptr;
  GuiMailbox mailbox_;  // what the store's thread hands back; before wait_, which uses it
  RequestWait wait_;
  CommonInfoChosen chosen_;

  void ArmChangeSignal(int socket);
  void DisarmChangeSignal();
  void ReadChangeSignal();
  // Watches the socket again after kNotificationPauseMs, if it is still the
  // one watched.
  void WatchSocketLater();
  // What a read of the change signal found, back on this thread.
  void ChangeSignalRead(unsigned generation, bool changed, int socket, const std::string& failure);
  void TellStoreChanged();
  zeb::StoreListener* storeListener_ = nullptr;
  // Made, read and let go on the store's thread only.
  std::shared_ptr<server::ChangeSignal> changeSignal_;
  unsigned generation_ = 0;        // of the watched signal: a read of an older one is let go
  bool reading_ = false;           // a read is posted and has not answered yet
  bool changedMeanwhile_ = false;  // news that came during a request
  std::string lastSignalFailure_;  // what the last read of the signal failed with
  int watchedSocket_ = -1;
  QPointer<QSocketNotifier> socketNotifier_;
  QPointer<QTimer> pollTimer_;
};

}  // namespace workstation
