#include "workstation/WorkOrderView.h"

#include <QHeaderView>
#include <QStringList>

#include "protocol/RequestProtocol.h"
#include "server/FeedbackServer.h"
#include "workstation/ServerSession.h"

namespace workstation {

namespace {

enum Column { kCallerNo, kMessage, kOtherValues, kCreatedAt, kColumnCount };

// The values the work-order module was run with, other than the message
// that has a column of its own.
QString OtherValues(const server::WorkOrder& order) {
  QStringList values;
  for (std::size_t index = 0; index < order.values.size(); ++index) {
    if (index != protocol::kWorkOrderMessageIndex) {
      values << QString::fromStdString(order.values[index]);
    }
  }
  return values.join(QStringLiteral("，"));
}

}  // namespace

WorkOrderView::WorkOrderView(ServerSession& session, server::FeedbackServer& server,
                             QWidget* parent)
    : QTableWidget(0, kColumnCount, parent), server_(server) {
  setObjectName(QStringLiteral("workOrderView"));
  setHorizontalHeaderLabels({QStringLiteral("手机号码"), QStringLiteral("留言内容"),
                             QStringLiteral("其他参数"), QStringLiteral("生成时间")});
  horizontalHeader()->setSectionResizeMode(kMessage, QHeaderView::Stretch);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  connect(&session, &ServerSession::workOrderRecorded, this, &WorkOrderView::Refresh);
  Refresh();
}

void WorkOrderView::Refresh() {
  const std::vector<server::WorkOrder> orders = server_.WorkOrders();
  setRowCount(static_cast<int>(orders.size()));
  for (int row = 0; row < rowCount(); ++row) {
    const server::WorkOrder& order = orders[static_cast<std::size_t>(row)];
    setItem(row, kCallerNo, new QTableWidgetItem(QString::fromStdString(order.callerNo)));
    setItem(row, kMessage, new QTableWidgetItem(QString::fromStdString(order.message)));
    setItem(row, kOtherValues, new QTableWidgetItem(OtherValues(order)));
    setItem(row, kCreatedAt, new QTableWidgetItem(QString::fromStdString(order.createdAt)));
  }
  scrollToBottom();
}

}  // namespace workstation
