#pragma once

#include <QObject>
#include <QString>

#include "host/HostSession.h"
#include "workstation/CommonInfo.h"
#include "workstation/OperatorDialogs.h"
#include "workstation/WorkOrderForm.h"

namespace server {
class FeedbackServer;
}

namespace workstation {

// The workstation's host session: server requests go to the feedback server
// under the operator's worker number, dialogs go to the answerer, the
// common-information record is kept here, and the work-order module
// "Appeal.dll" is served by the work-order form, whose order is saved in the
// store. It offers what its store supports: reply templates.
class ServerSession : public QObject, public zeb::HostSession {
  Q_OBJECT
 public:
  // The session's worker is the server session's.
  explicit ServerSession(server::FeedbackServer& server, QObject* parent = nullptr);

  void SetAnswerer(Answerer answerer);
  void SetWorkOrderPrompt(WorkOrderPrompt prompt);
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
  std::uint32_t Offers() override;

 signals:
  void commonInfoChanged();
  void workOrderRecorded();
  // What a run of the work-order module did, in a sentence for the operator.
  void workOrderHandled(const QString& outcome);

 private:
  server::FeedbackServer& server_;
  QString workerNo_;  // the server session's, for the status bar
  Answerer answerer_;
  WorkOrderPrompt askWorkOrder_;
  CommonInfo commonInfo_;
};

}  // namespace workstation
