#include "workstation/ServerSession.h"

#include <QDateTime>
#include <optional>
#include <string_view>
#include <utility>

#include "host/ZEBClient.h"
#include "platform/data/Errors.h"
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

void ServerSession::SetAnswerer(Answerer answerer) { answerer_ = std::move(answerer); }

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

vcl::Variant ServerSession::OpenByServerFlag(const std::string& serverFlag,
                                             const std::string& parameters, int /*first*/,
                                             int /*last*/) {
  return Forward([&] {
    return TraceRequest(serverFlag, parameters,
                        [&] { return server_.OpenByServerFlag(serverFlag, parameters); });
  });
}

void ServerSession::UpdateByServerFlag(const std::string& serverFlag,
                                       const std::string& parameters) {
  Forward([&] {
    return TraceRequest(serverFlag, parameters, [&] {
      server_.UpdateByServerFlag(serverFlag, parameters);
      return vcl::Variant();
    });
  });
}

vcl::Variant ServerSession::SPShouLi(const std::string& system, const std::string& requestCode,
                                     const std::string& parameters) {
  return Forward([&] {
    return TraceRequest(system + "/" + requestCode, parameters,
                        [&] { return server_.SPShouLi(system, requestCode, parameters); });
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
  Forward([&] {
    server_.RecordWorkOrder(order);
    return 0;
  });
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
