#include "workstation/CustomerInfoView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <algorithm>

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
  // A message with its reply is far longer than the dock is wide: every
  // value wraps in its row, whole, and the view scrolls by pixels through
  // rows taller than itself. Nothing is left to a tooltip.
  setWordWrap(true);
  setTextElideMode(Qt::ElideNone);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Always there, so that a scroll bar coming with the rows' heights does
  // not narrow the text they were measured for.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  connect(horizontalHeader(), &QHeaderView::sectionResized, this,
          [this] { resizeRowsToContents(); });
  connect(&session_, &ServerSession::commonInfoChanged, this, &CustomerInfoView::Refresh);
  // A click on a field, or Enter on it, tells the module that set it (a
  // message leads to its entry).
  const auto choose = [this](int row, int) {
    const auto& fields = session_.CommonInformation().Fields();
    if (row >= 0 && row < fields.size()) session_.ChooseCommonInfo(fields[row].first);
  };
  connect(this, &QTableWidget::cellClicked, this, choose);
  connect(this, &QTableWidget::cellActivated, this, choose);
  Refresh();
}

// The last column stretches to the view once the view's resize is done:
// the rows are measured again then, for their wrapped text.
void CustomerInfoView::resizeEvent(QResizeEvent* event) {
  QTableWidget::resizeEvent(event);
  QMetaObject::invokeMethod(this, &QTableView::resizeRowsToContents, Qt::QueuedConnection);
}

void CustomerInfoView::Refresh() {
  const auto& fields = session_.CommonInformation().Fields();
  setRowCount(static_cast<int>(fields.size()));
  // The captions wrap at their spaces (a message's: 留言, its date, its
  // time, its entry), so the first column is as wide as their longest word.
  const QFontMetrics metrics(font());
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  int captionWidth = metrics.horizontalAdvance(horizontalHeaderItem(0)->text());
  for (int row = 0; row < rowCount(); ++row) {
    const QString caption = Caption(fields[row].first);
    for (const QString& word : caption.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
      captionWidth = std::max(captionWidth, metrics.horizontalAdvance(word));
    }
    auto* name = new QTableWidgetItem(caption);
    name->setToolTip(name->text());
    setItem(row, 0, name);
    auto* value = new QTableWidgetItem(fields[row].second);
    value->setToolTip(fields[row].second);
    setItem(row, 1, value);
  }
  setColumnWidth(0, captionWidth + 2 * margin + 2);
  resizeRowsToContents();
}

}  // namespace workstation
