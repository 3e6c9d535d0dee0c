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
  // A click on a field tells the module that set it (a message leads to its entry).
  connect(this, &QTableWidget::cellClicked, this, [this](int row, int) {
    const auto& fields = session_.CommonInformation().Fields();
    if (row >= 0 && row < fields.size()) session_.ChooseCommonInfo(fields[row].first);
  });
  Refresh();
}

void CustomerInfoView::Refresh() {
  const auto& fields = session_.CommonInformation().Fields();
  setRowCount(static_cast<int>(fields.size()));
  for (int row = 0; row < rowCount(); ++row) {
    auto* name = new QTableWidgetItem(Caption(fields[row].first));
    name->setToolTip(name->text());  // a message's name carries its time and entry
    setItem(row, 0, name);
    auto* value = new QTableWidgetItem(fields[row].second);
    value->setToolTip(fields[row].second);  // a message with its reply is longer than the view
    setItem(row, 1, value);
  }
}

}  // namespace workstation
