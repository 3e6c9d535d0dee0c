#include "workstation/WorkOrderView.h"

#include <QHeaderView>
#include <QStringList>
#include <algorithm>

#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "workstation/ServerSession.h"

namespace workstation {

namespace {

enum Column { kCreatedAt, kCallerNo, kFirstValue };

// The work-order module is run with five values; an order with more shows
// them all.
constexpr std::size_t kUsualValueCount = 5;

// The module's array holds fixed codes before the message text and a fixed
// note after it; what the codes mean is the work-order module's business,
// so they are shown as they came, under what they are.
QString ValueTitle(std::size_t index) {
  if (index == protocol::kWorkOrderMessageIndex) return QStringLiteral("留言内容");
  if (index < protocol::kWorkOrderMessageIndex) return QStringLiteral("代码%1").arg(index + 1);
  if (index == protocol::kWorkOrderMessageIndex + 1) return QStringLiteral("说明");
  return QStringLiteral("参数%1").arg(index + 1);
}

QString ValueTip(std::size_t index) {
  return QStringLiteral("工单模块 Appeal.dll 的第 %1 个参数").arg(index + 1);
}

}  // namespace

WorkOrderView::WorkOrderView(ServerSession& session, server::FeedbackServer& server,
                             QWidget* parent)
    : QTableWidget(parent), server_(server) {
  setObjectName(QStringLiteral("workOrderView"));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setWordWrap(false);
  verticalHeader()->hide();
  connect(&session, &ServerSession::workOrderRecorded, this, &WorkOrderView::Refresh);
  Refresh();
}

void WorkOrderView::Refresh() {
  const std::vector<server::WorkOrder> orders = server_.WorkOrders();
  std::size_t valueCount = kUsualValueCount;
  for (const server::WorkOrder& order : orders) {
    valueCount = std::max(valueCount, order.values.size());
  }
  QStringList titles{QStringLiteral("生成时间"), QStringLiteral("手机号码")};
  for (std::size_t index = 0; index < valueCount; ++index) {
    titles << ValueTitle(index);
  }
  setColumnCount(static_cast<int>(titles.size()));
  setHorizontalHeaderLabels(titles);
  for (std::size_t index = 0; index < valueCount; ++index) {
    horizontalHeaderItem(kFirstValue + static_cast<int>(index))->setToolTip(ValueTip(index));
  }

  setRowCount(static_cast<int>(orders.size()));
  for (int row = 0; row < rowCount(); ++row) {
    const server::WorkOrder& order = orders[static_cast<std::size_t>(row)];
    setItem(row, kCreatedAt, new QTableWidgetItem(QString::fromStdString(order.createdAt)));
    setItem(row, kCallerNo, new QTableWidgetItem(QString::fromStdString(order.callerNo)));
    for (std::size_t index = 0; index < order.values.size(); ++index) {
      setItem(row, kFirstValue + static_cast<int>(index),
              new QTableWidgetItem(QString::fromStdString(order.values[index])));
    }
  }
  resizeColumnsToContents();
  const int message = kFirstValue + static_cast<int>(protocol::kWorkOrderMessageIndex);
  horizontalHeader()->setSectionResizeMode(message, QHeaderView::Stretch);
  scrollToBottom();
}

}  // namespace workstation
