#include "workstation/ServerSession.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <string_view>
#include <utility>

#include "host/ZEBClient.h"
#include "platform/data/Errors.h"
#include "protocol/Offers.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "workstation/RequestTrace.h"

namespace workstation {

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

ServerSession::ServerSession(server::FeedbackServer& server, QObject* parent)
    : QObject(parent),
      server_(server),
      workerNo_(QString::fromStdString(server.WorkerNo())),
      answerer_(AnswerWithMessageBox) {}

ServerSession::~ServerSession() = default;

void ServerSession::SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }

vcl::Variant ServerSession::OpenByServerFlag(const std::string& serverFlag,
                                             const std::string& parameters, int /*first*/,
                                             int /*last*/) {
  return TraceRequest(serverFlag, parameters,
                      [&] { return server_.OpenByServerFlag(serverFlag, parameters); });
}

void ServerSession::UpdateByServerFlag(const std::string& serverFlag,
                                       const std::string& parameters) {
  TraceRequest(serverFlag, parameters, [&] {
    server_.UpdateByServerFlag(serverFlag, parameters);
    return vcl::Variant();
  });
}

vcl::Variant ServerSession::SPShouLi(const std::string& system, const std::string& requestCode,
                                     const std::string& parameters) {
  return TraceRequest(system + "/" + requestCode, parameters,
                      [&] { return server_.SPShouLi(system, requestCode, parameters); });
}

std::string ServerSession::GetWorkerNO() { return workerNo_.toStdString(); }

void ServerSession::NewCommonInfo() {
  commonInfo_.Clear();
  emit commonInfoChanged();
}

void ServerSession::SetCommonInfoField(const std::string& name, const std::u16string& value) {
  commonInfo_.Set(QString::fromStdString(name), QString::fromStdU16String(value));
  emit commonInfoChanged();
}

vcl::Variant ServerSession::CallDll(const std::string& moduleFile, const vcl::Variant& parameters,
                                    bool /*flag*/) {
  const QString module = QString::fromStdString(moduleFile);
  if (module.compare(Text(protocol::kWorkOrderModule), Qt::CaseInsensitive) != 0) {
    throw vcl::Exception("找不到模块 " + moduleFile);
  }
  server::WorkOrder order;
  order.callerNo = commonInfo_.Value(Text(protocol::kAcceptPhoneField)).toStdString();
  order.message = parameters.At(protocol::kWorkOrderMessageIndex).AsText();
  for (const vcl::Variant& element : parameters.Elements()) {
    order.values.push_back(element.AsText());
  }
  order.createdAt =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
  server_.RecordWorkOrder(order);
  emit workOrderRecorded();
  return {};
}

void ServerSession::InfoDlg(const std::string& message, std::uint32_t /*options*/) {
  answerer_(OperatorDialog::Notice, QString::fromStdString(message));
}

bool ServerSession::QuesDlg(const std::string& message, std::uint32_t options) {
  return answerer_(
      options == zeb::kQuesDefaultNo ? OperatorDialog::CautiousQuestion : OperatorDialog::Question,
      QString::fromStdString(message));
}

}  // namespace workstation

namespace workstation {

std::uint32_t ServerSession::Offers() {
  return protocol::kOfferPresence | protocol::kOfferStoreChanges;
}

void ServerSession::WatchStore(zeb::StoreListener* listener) {
  delete socketNotifier_;
  delete pollTimer_;
  changeSignal_.reset();
  watchedSocket_ = -1;
  storeListener_ = listener;
  if (listener == nullptr) return;
  try {
    changeSignal_ = server_.WatchChanges();
  } catch (const std::exception& error) {
    // The window works on without hearing of others' changes.
    qWarning("%s", error.what());
    return;
  }
  ArmChangeSignal();
}

void ServerSession::ArmChangeSignal() {
  delete socketNotifier_;
  delete pollTimer_;
  watchedSocket_ = changeSignal_->Socket();
  if (watchedSocket_ >= 0) {
    socketNotifier_ = new QSocketNotifier(watchedSocket_, QSocketNotifier::Read, this);
    connect(socketNotifier_, &QSocketNotifier::activated, this, &ServerSession::ReadChangeSignal);
  } else {
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kChangePollMs);
    connect(pollTimer_, &QTimer::timeout, this, &ServerSession::ReadChangeSignal);
    pollTimer_->start();
  }
}

void ServerSession::ReadChangeSignal() {
  if (!changeSignal_) return;
  bool changed = false;
  try {
    changed = changeSignal_->Changed();
  } catch (const std::exception& error) {
    qWarning("%s", error.what());
  }
  // A signal whose connection was lost or came back has another socket.
  if (changeSignal_->Socket() != watchedSocket_) ArmChangeSignal();
  if (changed && storeListener_ != nullptr) storeListener_->StoreChanged();
}

}  // namespace workstation
