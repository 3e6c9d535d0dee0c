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

QString ValueTitle(std::size_t index) {
  return index == protocol::kWorkOrderMessageIndex ? QStringLiteral("留言内容")
                                                   : QStringLiteral("参数%1").arg(index + 1);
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
