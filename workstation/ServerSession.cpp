/*
 * Joins the module's host calls to the feedback server, the operator's dialogs and the store's
 * change signal. A request passes through nested layers: Forward passes on the store's notice,
 * TraceRequest wraps the call, and RequestWait runs it off the GUI thread. The work-order module
 * is answered here too: its form is filled in first, and only the saving runs as a request.
 * Watching the store is a cycle of its own, in which WatchStore gets the signal, ArmChangeSignal
 * picks a socket or a timer, and ReadChangeSignal reads it and arms again when the socket differs.
 */
#include "workstation/ServerSession.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <optional>
#include <string_view>
#include <utility>

#include "host/ZEBClient.h"
#include "platform/data/Errors.h"
#include "protocol/Offers.h"
#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "workstation/ReplyDrafts.h"
#include "workstation/RequestTrace.h"

namespace workstation {

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The worker number is copied once, so GetWorkerNO needs no request. The two RequestWait callbacks
// refer to the server itself, which must outlive this session.
ServerSession::ServerSession(server::FeedbackServer& server, QObject* parent)
    : QObject(parent),
      server_(server),
      workerNo_(QString::fromStdString(server.WorkerNo())),
      answerer_(AnswerWithMessageBox),
      askWorkOrder_(AskWorkOrder),
      wait_([&server] { server.CancelRequest(); }, [&server] { server.ResumeRequests(); }) {}

// Defined here because the header only declares ChangeSignal, and the unique_ptr needs the whole
// type to delete it.
ServerSession::~ServerSession() = default;

void ServerSession::SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }
void ServerSession::SetWorkOrderPrompt(WorkOrderPrompt prompt) {
  askWorkOrder_ = std::move(prompt);
}

// Tells the notice on both paths: after a failure it is emitted before the exception goes on, so a
// failover is reported even when the request failed. The result is held in a variable meanwhile,
// so `call` must return a value. The return type is deduced, which is why this stands above its
// callers.
template <typename Call>
auto ServerSession::Forward(const Call& call) {
  const auto tell = [this] {
    if (const std::optional<std::string> notice = server_.TakeNotice()) {
      emit storeNotice(QString::fromStdString(*notice));
    }
  };
  try {
    auto result = call();
    tell();
    return result;
  } catch (...) {
    tell();
    throw;
  }
}

// The two range arguments are ignored; the server gets the flag and the parameters alone.
vcl::Variant ServerSession::OpenByServerFlag(const std::string& serverFlag,
                                             const std::string& parameters, int /*first*/,
                                             int /*last*/) {
  return Forward([&] {
    return TraceRequest(serverFlag, parameters, [&] {
      return wait_.Run([&] { return server_.OpenByServerFlag(serverFlag, parameters); });
    });
  });
}

void ServerSession::UpdateByServerFlag(const std::string& serverFlag,
                                       const std::string& parameters) {
  Forward([&] {
    return TraceRequest(serverFlag, parameters, [&] {
      // Run and Forward both need a value, so a request without an answer gives an empty Variant.
      return wait_.Run([&] {
        server_.UpdateByServerFlag(serverFlag, parameters);
        return vcl::Variant();
      });
    });
  });
}

vcl::Variant ServerSession::SPShouLi(const std::string& system, const std::string& requestCode,
                                     const std::string& parameters) {
  return Forward([&] {
    // Traced under both names joined: system "A" with code "B" appears as "A/B".
    return TraceRequest(system + "/" + requestCode, parameters, [&] {
      return wait_.Run([&] { return server_.SPShouLi(system, requestCode, parameters); });
    });
  });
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

// Returns an empty Variant whether the order was saved or cancelled; the outcome is told through
// workOrderHandled. A failed save throws out of Run, and then neither work-order signal is
// emitted.
vcl::Variant ServerSession::CallDll(const std::string& moduleFile, const vcl::Variant& parameters,
                                    bool /*flag*/) {
  const QString module = QString::fromStdString(moduleFile);
  if (module.compare(Text(protocol::kWorkOrderModule), Qt::CaseInsensitive) != 0) {
    throw vcl::Exception("找不到模块 " + moduleFile);
  }
  const WorkOrderDraft draft{
      commonInfo_.Value(Text(protocol::kAcceptPhoneField)),
      QString::fromStdString(parameters.At(protocol::kWorkOrderMessageIndex).AsText())};
  // Asked outside wait_.Run, which holds back the operator's input while a request runs.
  const std::optional<FilledWorkOrder> filled = askWorkOrder_(draft);
  if (!filled) {
    emit workOrderHandled(QStringLiteral("已取消生成工单，没有保存任何工单。"));
    return {};
  }
  server::WorkOrder order;
  order.callerNo = filled->callerNo.toStdString();
  order.message = filled->message.toStdString();
  order.category = filled->category.toStdString();
  order.urgency = filled->urgency.toStdString();
  order.description = filled->description.toStdString();
  // Every parameter is kept in its place, the message included, so positions in `values` match the
  // module's own.
  for (const vcl::Variant& element : parameters.Elements()) {
    order.values.push_back(element.AsText());
  }
  order.createdAt =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
  std::int64_t id = 0;
  Forward([&] {
    return wait_.Run([&] {
      // Written on the request's thread and read only after Run has returned.
      id = server_.FileWorkOrder(order);
      return vcl::Variant();
    });
  });
  // Emitted first, so a directly connected view has read the new order before the outcome is told.
  emit workOrderRecorded();
  // The four texts go in with one call, so a "%" followed by a digit in one of them is not taken
  // for a place marker.
  emit workOrderHandled(
      QStringLiteral("已保存工单 %1（%2，%3，手机号码 %4），状态：%5。")
          .arg(id)
          .arg(filled->category, filled->urgency,
               filled->callerNo.isEmpty() ? QStringLiteral("无") : filled->callerNo,
               WorkOrderStateText(Text(server::kWorkOrderOpen))));
  return {};
}

void ServerSession::InfoDlg(const std::string& message, std::uint32_t /*options*/) {
  answerer_(OperatorDialog::Notice, QString::fromStdString(message));
}

// The options are compared as a whole: any value other than kQuesDefaultNo asks the ordinary
// question.
bool ServerSession::QuesDlg(const std::string& message, std::uint32_t options) {
  return answerer_(
      options == zeb::kQuesDefaultNo ? OperatorDialog::CautiousQuestion : OperatorDialog::Question,
      QString::fromStdString(message));
}

// What the feedback server answers on every store, and drafts where they are kept.
std::uint32_t ServerSession::Offers() {
  // Worked out at each call, so the drafts offer follows SetReplyDrafts.
  return (drafts_ != nullptr ? protocol::kOfferReplyDrafts : 0) | protocol::kOfferNewestVersion |
         protocol::kOfferUndoDelete | protocol::kOfferSubscriberMessages |
         protocol::kOfferReplyHistory | protocol::kOfferReplyTemplates | protocol::kOfferPresence |
         protocol::kOfferStoreChanges;
}

std::string ServerSession::ReplyDraft(const std::string& entryId) {
  return drafts_ != nullptr ? drafts_->Draft(entryId) : std::string();
}

void ServerSession::KeepReplyDraft(const std::string& entryId, const std::string& reply) {
  if (drafts_ != nullptr) drafts_->Keep(entryId, reply);
}

void ServerSession::DropReplyDraft(const std::string& entryId) {
  if (drafts_ != nullptr) drafts_->Drop(entryId);
}

}  // namespace workstation

namespace workstation {

void ServerSession::SetCommonInfoChosen(CommonInfoChosen chosen) { chosen_ = std::move(chosen); }

void ServerSession::ChooseCommonInfo(const QString& field) {
  if (chosen_) chosen_(field.toStdString());
}

}  // namespace workstation

namespace workstation {

// Deletion waits for the event loop, so the notifier or timer is silenced first and the pointer
// cleared at once. A second call then finds nothing to do, and ArmChangeSignal can put a new one
// in its place.
void ServerSession::DisarmChangeSignal() {
  // Later: the notifier may be the one whose signal is being handled.
  if (socketNotifier_) {
    socketNotifier_->setEnabled(false);
    socketNotifier_->deleteLater();
    socketNotifier_.clear();
  }
  if (pollTimer_) {
    pollTimer_->stop();
    pollTimer_->deleteLater();
    pollTimer_.clear();
  }
}

// The notifier goes before the signal whose socket it watches. A null listener just ends the
// watching.
void ServerSession::WatchStore(zeb::StoreListener* listener) {
  DisarmChangeSignal();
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

// Needs a changeSignal_. A socket number of 0 or more gets a notifier, a negative one the timer,
// so just one of the two is active.
void ServerSession::ArmChangeSignal() {
  DisarmChangeSignal();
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
    // A failed read counts as no change, but the socket is still compared below. If socket 12 was
    // watched and the signal now gives -1, polling every 250 ms takes over; when it later gives
    // 15, a notifier replaces the timer.
    changed = changeSignal_->Changed();
  } catch (const std::exception& error) {
    qWarning("%s", error.what());
  }
  // A signal whose connection was lost or came back has another socket.
  if (changeSignal_->Socket() != watchedSocket_) ArmChangeSignal();
  // Comes last, so a listener that calls WatchStore from here replaces the signal only once this
  // method has finished with it.
  if (changed && storeListener_ != nullptr) storeListener_->StoreChanged();
}

}  // namespace workstation
