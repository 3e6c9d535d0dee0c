#include "workstation/CustomerInfoView.h"

#include <QHeaderView>

#include "protocol/RequestProtocol.h"
#include "workstation/ServerSession.h"

namespace workstation {

namespace {

// The caption an operator reads for a field; unknown fields show their name.
QString Caption(const QString& field) {
  if (field == QLatin1StringView(protocol::kAcceptPhoneField.data(),
                                 static_cast<qsizetype>(protocol::kAcceptPhoneField.size()))) {
    return QStringLiteral("受理号码");
  }
  return field;
}

}  // namespace

CustomerInfoView::CustomerInfoView(ServerSession& session, QWidget* parent)
    : QTableWidget(0, 2, parent), session_(session) {
  setObjectName(QStringLiteral("customerInfoView"));
  setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("内容")});
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(&session_, &ServerSession::commonInfoChanged, this, &CustomerInfoView::Refresh);
  Refresh();
}

void CustomerInfoView::Refresh() {
  const auto& fields = session_.CommonInformation().Fields();
  setRowCount(static_cast<int>(fields.size()));
  for (int row = 0; row < rowCount(); ++row) {
    setItem(row, 0, new QTableWidgetItem(Caption(fields[row].first)));
    setItem(row, 1, new QTableWidgetItem(fields[row].second));
  }
}

}  // namespace workstation
