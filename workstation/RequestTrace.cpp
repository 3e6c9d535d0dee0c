/*
 * Runs a store request, times it and logs one line with its name, parameters, outcome and
 * duration. TraceRequest hands TraceCall a wrapper that stores the variant and turns it into a few
 * words; TraceCall does the timing and logging and lets errors on to the caller. While the
 * category is off, requests still run but nothing is timed.
 */
#include "workstation/RequestTrace.h"

#include <QElapsedTimer>
#include <exception>

#include "platform/data/DataPacket.h"
#include "server/store/StoreError.h"

namespace workstation {

// With the threshold at warning, info lines are off until EnableRequestTrace sets its rule.
Q_LOGGING_CATEGORY(lcRequests, "workstation.requests", QtWarningMsg)

void EnableRequestTrace() {
  QLoggingCategory::setFilterRules(QStringLiteral("workstation.requests.info=true"));
}

namespace {

// What a request answered: the rows of its packet (for the business-support
// request, the packet in element 3), or "done" when it answers nothing.
QString Outcome(const vcl::Variant& answer) {
  if (answer.IsPacket()) {
    return QStringLiteral("%1 rows").arg(answer.AsPacket()->RowCount());
  }
  // The length is tested first, so At(3) is asked only of an array of four or more.
  if (answer.IsArray() && answer.ArrayLength() > 3 && answer.At(3).IsPacket()) {
    return QStringLiteral("%1 rows").arg(answer.At(3).AsPacket()->RowCount());
  }
  return QStringLiteral("done");
}

void Log(const std::string& serverFlag, const std::string& parameters, const QString& outcome,
         qint64 milliseconds) {
  qCInfo(lcRequests).noquote() << QString::fromStdString(serverFlag)
                               << QStringLiteral("[%1]").arg(QString::fromStdString(parameters))
                               << "->" << outcome << QStringLiteral("%1 ms").arg(milliseconds);
}

}  // namespace

void TraceErrorDetail(const std::exception& error) {
  const auto* storeError = dynamic_cast<const server::StoreError*>(&error);
  if (storeError == nullptr || storeError->Detail().empty()) return;
  qCInfo(lcRequests).noquote() << "detail:" << QString::fromStdString(storeError->Detail());
}

void TraceCall(const std::string& name, const std::string& parameters,
               const std::function<QString()>& request) {
  if (!lcRequests().isInfoEnabled()) {
    // The request must run with the trace off too; only its outcome text is dropped.
    request();
    return;
  }
  QElapsedTimer timer;
  timer.start();
  try {
    const QString outcome = request();
    Log(name, parameters, outcome, timer.elapsed());
  } catch (const std::exception& error) {
    Log(name, parameters, QStringLiteral("error: %1").arg(QString::fromUtf8(error.what())),
        timer.elapsed());
    TraceErrorDetail(error);
    // A bare throw passes on the same exception object, so its derived type is not lost.
    throw;
  }
}

vcl::Variant TraceRequest(const std::string& serverFlag, const std::string& parameters,
                          const std::function<vcl::Variant()>& request) {
  vcl::Variant answer;
  TraceCall(serverFlag, parameters, [&] {
    answer = request();
    return Outcome(answer);
  });
  return answer;
}

}  // namespace workstation
