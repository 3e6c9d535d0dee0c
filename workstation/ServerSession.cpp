/*
 * Carries the module's requests from the GUI thread to the feedback server on the store's thread,
 * and brings answers, notices and news of changes back. A request passes through the trace, then
 * Forward, then wait_, which returns once seat_ has run the call. Changes take a second path: a
 * socket notifier or a poll timer starts ReadChangeSignal, the store's thread reads the signal,
 * and ChangeSignalRead gets the result through mailbox_. generation_ tells which watch a result
 * belongs to, and changedMeanwhile_ holds news back while a request runs.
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
#include "server/SessionThread.h"
#include "workstation/ReplyDrafts.h"
#include "workstation/RequestTrace.h"

namespace workstation {

namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The workstation's own requests to the store, named in the request trace
// as the module's are by their server flags.
constexpr char kWorkOrderListRequest[] = "WORK_ORDER_LIST";
constexpr char kWorkOrderFileRequest[] = "WORK_ORDER_FILE";
constexpr char kWatchChangesRequest[] = "WATCH_CHANGES";

// A work order's values in the trace, as a parameter text reads.
std::string TracedOrder(const server::WorkOrder& order) {
  std::string text = order.callerNo + "~" + order.category + "~" + order.urgency + "~" +
                     order.message + "~" + order.description;
  for (const std::string& value : order.values) text += "~" + value;
  return text;
}

}  // namespace

ServerSession::ServerSession(server::SessionThread& seat, QObject* parent)
    : QObject(parent),
      seat_(seat),
      workerNo_(QString::fromStdString(seat.WorkerNo())),
      answerer_(AnswerWithMessageBox),
      askWorkOrder_(AskWorkOrder),
      wait_(
          seat.Thread(), mailbox_, [&seat] { seat.CancelRequest(); },
          [&seat] {
            seat.Run(
                [](server::FeedbackServer& server, server::Store&) { server.ResumeRequests(); });
          }) {
  // `ended` comes after wait_ has stopped running, so the listener may make requests of its own
  // here. The exchange clears the flag first, and several changes during one request are told
  // once.
  connect(&wait_, &RequestWait::ended, this, [this] {
    if (std::exchange(changedMeanwhile_, false)) TellStoreChanged();
  });
}

ServerSession::~ServerSession() {
  // Ends the watch first: results still on their way become stale, and the signal's release is
  // posted ahead of the empty task that is waited for.
  ServerSession::WatchStore(nullptr);
  // What was posted refers to this session: it has all run once this has.
  seat_.Thread().Run([] {});
}

void ServerSession::SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }
void ServerSession::SetWorkOrderPrompt(WorkOrderPrompt prompt) {
  askWorkOrder_ = std::move(prompt);
}

// Waits for `call` to finish on the store's thread and returns its answer or throws its error. The
// server's notice is taken there right after the call, failed or not, but emitted here before the
// result goes on. A request that wait_ refuses never reaches the server, so it leaves no notice.
vcl::Variant ServerSession::Forward(
    const std::function<vcl::Variant(server::FeedbackServer&)>& call) {
  std::optional<std::string> notice;
  const auto tell = [this, &notice] {
    if (notice) emit storeNotice(QString::fromStdString(*notice));
  };
  try {
    vcl::Variant answer = wait_.Run([&] {
      vcl::Variant result;
      // Inside the request, on the store's thread.
      seat_.Run([&](server::FeedbackServer& server, server::Store&) {
        try {
          result = call(server);
        } catch (...) {
          notice = server.TakeNotice();
          throw;
        }
        notice = server.TakeNotice();
      });
      return result;
    });
    tell();
    return answer;
  } catch (...) {
    tell();
    throw;
  }
}

vcl::Variant ServerSession::OpenByServerFlag(const std::string& serverFlag,
                                             const std::string& parameters, int /*first*/,
                                             int /*last*/) {
  return TraceRequest(serverFlag, parameters, [&] {
    return Forward([&](server::FeedbackServer& server) {
      return server.OpenByServerFlag(serverFlag, parameters);
    });
  });
}

void ServerSession::UpdateByServerFlag(const std::string& serverFlag,
                                       const std::string& parameters) {
  TraceRequest(serverFlag, parameters, [&] {
    return Forward([&](server::FeedbackServer& server) {
      server.UpdateByServerFlag(serverFlag, parameters);
      return vcl::Variant();
    });
  });
}

vcl::Variant ServerSession::SPShouLi(const std::string& system, const std::string& requestCode,
                                     const std::string& parameters) {
  return TraceRequest(system + "/" + requestCode, parameters, [&] {
    return Forward([&](server::FeedbackServer& server) {
      return server.SPShouLi(system, requestCode, parameters);
    });
  });
}

std::vector<server::WorkOrder> ServerSession::WorkOrders() {
  std::vector<server::WorkOrder> orders;
  TraceCall(kWorkOrderListRequest, workerNo_.toStdString(), [&] {
    Forward([&](server::FeedbackServer& server) {
      orders = server.WorkOrders();
      return vcl::Variant();
    });
    return QStringLiteral("%1 rows").arg(orders.size());
  });
  return orders;
}

// Posted without waiting, so it is not refused while a request runs, as one through Forward would
// be; it may return before the server has forgotten anything.
void ServerSession::ForgetList() {
  seat_.Post([](server::FeedbackServer& server, server::Store&) { server.ForgetList(); });
}

std::string ServerSession::GetWorkerNO() { return workerNo_.toStdString(); }

void ServerSession::NewCommonInfo() {
  replacedInfo_ = std::exchange(commonInfo_, {});
  emit commonInfoChanged();
}

// 生成工单 starts the record anew with the number it raises the order for:
// when that is the subscriber just shown, what was found for them (the
// profile, the other messages) stays in sight beside the order.
void ServerSession::KeepSubscriberForWorkOrder() {
  const QString phone = Text(protocol::kAcceptPhoneField);
  const QString number = commonInfo_.Value(phone);
  if (number.isEmpty() || replacedInfo_.Value(phone) != number) return;
  // Old fields first, new ones over them: with old A=1, B=2 and new A=3, the record ends as A=3,
  // B=2.
  CommonInfo kept = replacedInfo_;
  for (const auto& [name, value] : commonInfo_.Fields()) kept.Set(name, value);
  commonInfo_ = kept;
  emit commonInfoChanged();
}

void ServerSession::SetCommonInfoField(const std::string& name, const std::u16string& value) {
  commonInfo_.Set(QString::fromStdString(name), QString::fromStdU16String(value));
  emit commonInfoChanged();
}

// Serves one module only, the work order's, matched without regard to case; another name throws.
// Asks the operator to fill in the order, files it, and tells of it only after the store has taken
// it: an error in filing leaves through the throw with neither signal emitted.
vcl::Variant ServerSession::CallDll(const std::string& moduleFile, const vcl::Variant& parameters,
                                    bool /*flag*/) {
  const QString module = QString::fromStdString(moduleFile);
  if (module.compare(Text(protocol::kWorkOrderModule), Qt::CaseInsensitive) != 0) {
    throw vcl::Exception("找不到模块 " + moduleFile);
  }
  KeepSubscriberForWorkOrder();
  const WorkOrderDraft draft{
      commonInfo_.Value(Text(protocol::kAcceptPhoneField)),
      QString::fromStdString(parameters.At(protocol::kWorkOrderMessageIndex).AsText())};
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
  for (const vcl::Variant& element : parameters.Elements()) {
    order.values.push_back(element.AsText());
  }
  order.createdAt =
      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
  std::int64_t id = 0;
  TraceCall(kWorkOrderFileRequest, TracedOrder(order), [&] {
    Forward([&](server::FeedbackServer& server) {
      id = server.FileWorkOrder(order);
      return vcl::Variant();
    });
    return QStringLiteral("order %1").arg(id);
  });
  emit workOrderRecorded();
  // The texts go in through one arg call, which fills %2 to %5 in a single pass; chained calls
  // would take a %3 inside an earlier text for a place to fill.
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

bool ServerSession::QuesDlg(const std::string& message, std::uint32_t options) {
  // Compares the whole option value, not one bit: any other value asks a plain question.
  return answerer_(
      options == zeb::kQuesDefaultNo ? OperatorDialog::CautiousQuestion : OperatorDialog::Question,
      QString::fromStdString(message));
}

// What the feedback server answers on every store, and drafts where they are kept.
std::uint32_t ServerSession::Offers() {
  // The drafts bit must agree with the three draft methods below: without drafts_ they return an
  // empty text or do nothing.
  return (drafts_ != nullptr ? protocol::kOfferReplyDrafts : 0) | protocol::kOfferNewestVersion |
         protocol::kOfferUndoDelete | protocol::kOfferSubscriberMessages |
         protocol::kOfferReplyHistory | protocol::kOfferReplyTemplates | protocol::kOfferPresence |
         protocol::kOfferStoreChanges | protocol::kOfferDiscardQuestion;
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

void ServerSession::DisarmChangeSignal() {
  // Later: the notifier may be the one whose signal is being handled.
  if (socketNotifier_) {
    socketNotifier_->setEnabled(false);
    socketNotifier_->deleteLater();
    // deleteLater leaves the object alive until the event loop turns; clearing the pointer now
    // makes the checks elsewhere see no notifier at once.
    socketNotifier_.clear();
  }
  if (pollTimer_) {
    pollTimer_->stop();
    pollTimer_->deleteLater();
    pollTimer_.clear();
  }
}

void ServerSession::WatchStore(zeb::StoreListener* listener) {
  DisarmChangeSignal();
  // Results of reads posted for the former watch now fail the generation check in
  // ChangeSignalRead. That check returns before reading_ is cleared, so it is cleared here, or the
  // new watch would never read.
  ++generation_;
  reading_ = false;
  changedMeanwhile_ = false;
  watchedSocket_ = -1;
  storeListener_ = listener;
  if (changeSignal_) {
    // It goes on the store's thread, after any read of it posted before.
    seat_.Thread().Post([signal = std::move(changeSignal_)]() mutable { signal.reset(); });
    changeSignal_.reset();
  }
  if (listener == nullptr) return;
  int socket = -1;
  try {
    TraceRequest(kWatchChangesRequest, "", [&] {
      return Forward([&](server::FeedbackServer& server) {
        changeSignal_ = server.WatchChanges();
        socket = changeSignal_->Socket();
        return vcl::Variant();
      });
    });
  } catch (const std::exception& error) {
    // The window works on without hearing of others' changes.
    qWarning("%s", error.what());
    if (changeSignal_) {
      seat_.Thread().Post([signal = std::move(changeSignal_)]() mutable { signal.reset(); });
    }
    return;
  }
  ArmChangeSignal(socket);
}

// Picks how a change is noticed: a socket of 0 or more is watched for input, while for a negative
// one the signal is polled every kChangePollMs. Both lead to ReadChangeSignal, and disarming first
// leaves one of them at a time.
void ServerSession::ArmChangeSignal(int socket) {
  DisarmChangeSignal();
  watchedSocket_ = socket;
  if (socket >= 0) {
    socketNotifier_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(socketNotifier_, &QSocketNotifier::activated, this, &ServerSession::ReadChangeSignal);
  } else {
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kChangePollMs);
    connect(pollTimer_, &QTimer::timeout, this, &ServerSession::ReadChangeSignal);
    pollTimer_->start();
  }
}

// The signal is read on the store's thread, one read at a time: a read
// waits there behind a running request. The socket stays unwatched until
// the read has answered, since only the read takes what made it readable.
void ServerSession::ReadChangeSignal() {
  // A poll that falls due while a read is still waiting is skipped, so reads do not pile up behind
  // a long request.
  if (!changeSignal_ || reading_) return;
  reading_ = true;
  if (socketNotifier_) socketNotifier_->setEnabled(false);
  // The task holds its own reference to the signal, so WatchStore may drop changeSignal_
  // meanwhile, and takes the generation by value to name the watch it reads for.
  seat_.Thread().Post([this, signal = changeSignal_, generation = generation_] {
    bool changed = false;
    std::string failure;
    try {
      changed = signal->Changed();
    } catch (const std::exception& error) {
      failure = error.what();
    }
    const int socket = signal->Socket();
    mailbox_.Post([this, generation, changed, socket, failure] {
      ChangeSignalRead(generation, changed, socket, failure);
    });
  });
}

void ServerSession::ChangeSignalRead(unsigned generation, bool changed, int socket,
                                     const std::string& failure) {
  // reading_ is left alone here: it now belongs to the newer watch.
  if (generation != generation_) return;  // a signal no longer watched
  reading_ = false;
  // Said once, not at every poll while it lasts (a store away, a damaged file).
  if (!failure.empty() && failure != lastSignalFailure_) qWarning("%s", failure.c_str());
  // A good read stores an empty text, so the same failure is said again if it returns: "x", "x",
  // "", "x" warns twice.
  lastSignalFailure_ = failure;
  // A signal whose connection was lost or came back has another socket.
  if (socket != watchedSocket_) {
    ArmChangeSignal(socket);
  } else if (socketNotifier_ && changed) {
    // After a change the socket rests for kNotificationPauseMs, so that a burst of notifications
    // does not set off a read for each.
    WatchSocketLater();
  } else if (socketNotifier_) {
    socketNotifier_->setEnabled(true);
  }
  if (!changed) return;
  // The listener is not told now, since a request it made would be refused while this one runs.
  if (wait_.Running()) {
    changedMeanwhile_ = true;  // told when the request is over
    return;
  }
  TellStoreChanged();
}

void ServerSession::WatchSocketLater() {
  // By the time this fires the watch may have ended, the notifier been replaced or deleted, or a
  // read begun that will deal with the socket itself; in those cases it does nothing.
  QTimer::singleShot(
      kNotificationPauseMs, this, [this, notifier = socketNotifier_, generation = generation_] {
        if (generation == generation_ && notifier && notifier == socketNotifier_ && !reading_) {
          notifier->setEnabled(true);
        }
      });
}

void ServerSession::TellStoreChanged() {
  if (storeListener_ != nullptr) storeListener_->StoreChanged();
}

}  // namespace workstation
