#include "workstation/WorkOrderView.h"

#include <QHeaderView>
#include <QStringList>

#include "protocol/RequestProtocol.h"
#include "server/store/Store.h"
#include "workstation/ServerSession.h"
#include "workstation/WorkOrderForm.h"

namespace workstation {

namespace {

enum Column {
  kId,
  kCreatedAt,
  kCallerNo,
  kCategory,
  kUrgency,
  kState,
  kMessage,
  kDescription,
  kColumnCount
};

QString Text(const std::string& text) { return QString::fromStdString(text); }

// An order recorded before the form has none of its values.
QString Filled(const std::string& text) {
  return text.empty() ? QStringLiteral("（未填写）") : Text(text);
}

// The values the work-order module was run with: its fixed codes, the
// message, its note. What the codes mean is the module's business, so they
// are shown where one looks for them, not as columns of their own.
QString ModuleValues(const server::WorkOrder& order) {
  QStringList values;
  for (std::size_t index = 0; index < order.values.size(); ++index) {
    if (index == protocol::kWorkOrderMessageIndex) continue;
    values << QStringLiteral("参数%1：%2").arg(index + 1).arg(Text(order.values[index]));
  }
  return QStringLiteral("工单模块 Appeal.dll 的参数：") + values.join(QStringLiteral("，"));
}

}  // namespace

WorkOrderView::WorkOrderView(ServerSession& session, QWidget* parent)
    : QTableWidget(parent), session_(session) {
  setObjectName(QStringLiteral("workOrderView"));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
  verticalHeader()->hide();
  setColumnCount(kColumnCount);
  setHorizontalHeaderLabels({QStringLiteral("工单号"), QStringLiteral("生成时间"),
                             QStringLiteral("手机号码"), QStringLiteral("类别"),
                             QStringLiteral("紧急程度"), QStringLiteral("状态"),
                             QStringLiteral("留言内容"), QStringLiteral("工单描述")});
  connect(&session, &ServerSession::workOrderRecorded, this, &WorkOrderView::Refresh);
  Refresh();
}

void WorkOrderView::Refresh() {
  const std::vector<server::WorkOrder> orders = session_.WorkOrders();
  setRowCount(static_cast<int>(orders.size()));
  for (int row = 0; row < rowCount(); ++row) {
    const server::WorkOrder& order = orders[static_cast<std::size_t>(row)];
    const QString cells[kColumnCount] = {
        QString::number(order.id), Text(order.createdAt),  Text(order.callerNo),
        Filled(order.category),    Filled(order.urgency),  WorkOrderStateText(Text(order.state)),
        Text(order.message),       Text(order.description)};
    const QString tip = ModuleValues(order);
    for (int column = 0; column < kColumnCount; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setToolTip(column == kMessage || column == kDescription ? cells[column] : tip);
      setItem(row, column, item);
    }
  }
  resizeColumnsToContents();
  horizontalHeader()->setSectionResizeMode(kDescription, QHeaderView::Stretch);
  // The newest order, the one just saved, is the current row.
  if (rowCount() > 0) {
    setCurrentCell(rowCount() - 1, kId);
    scrollToBottom();
  }
}

}  // namespace workstation
