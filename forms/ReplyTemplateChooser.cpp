#include "forms/ReplyTemplateChooser.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QTextCursor>
#include <string>

#include "feedback/Reply.h"
#include "feedback/ReplyTemplate.h"
#include "forms/UntAnsw.h"
#include "forms/UntUserIdea.h"
#include "forms/ui_UntAnsw.h"
#include "host/ZEBClient.h"
#include "platform/data/DataPacket.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/ListShape.h"
#include "protocol/ReplyTemplates.h"

namespace {

constexpr int kShortcutCount = 9;

std::string Str(std::string_view text) { return std::string(text); }
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The bottom row's free cell, between the region chooser and OK.
constexpr int kBottomRow = 2;
constexpr int kFreeColumn = 2;

}  // namespace

ReplyTemplateChooser::ReplyTemplateChooser(TfrmAnsw& dialog, TfrmUserIdea& feedbackWindow)
    : QWidget(&dialog), reply_(*dialog.ui->teDbMemAnsw), chooser_(new QComboBox(this)) {
  setObjectName(QStringLiteral("ReplyTemplateChooser"));
  const std::string workerNo = feedbackWindow.ZEBClient->GetWorkerNO();
  vcl::Variant packet;
  feedbackWindow.ZEBClient->OpenByServerFlag(Str(protocol::kTemplateQueryFlag),
                                             feedback::TemplateQueryParameters(workerNo), packet,
                                             protocol::kFirstRecord, protocol::kLastRecord);

  const std::string nickname =
      feedbackWindow.cdsWebFaq.FieldByName(protocol::Name(protocol::feedback_list::kNickname))
          .AsString();
  const QString greeting = QString::fromStdString(feedback::ReplyGreeting(nickname));
  if (reply_.toPlainText().startsWith(greeting)) greeting_ = greeting;

  using namespace protocol::template_list;
  chooser_->setObjectName(QStringLiteral("cbxReplyTemplates"));
  chooser_->setMinimumWidth(160);
  chooser_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  chooser_->addItem(QStringLiteral("（选择后插入）"));
  const vcl::DataPacket& rows = *packet.AsPacket();
  for (std::size_t row = 0; row < rows.RowCount(); ++row) {
    const feedback::TemplateFills fills{nickname, workerNo, rows.Text(row, kStaffName)};
    texts_ << QString::fromStdString(feedback::FillTemplate(rows.Text(row, kText), fills));
    const int number = static_cast<int>(row) + 1;
    const QString owner =
        rows.Text(row, kKind) == protocol::kOwnTemplate ? QStringLiteral("［个人］") : QString();
    const QString title = Q(rows.Text(row, kTitle));
    chooser_->addItem(number <= kShortcutCount
                          ? QStringLiteral("%1 %2%3（Ctrl+%1）").arg(number).arg(owner, title)
                          : QStringLiteral("%1 %2%3").arg(number).arg(owner, title));
    chooser_->setItemData(number, texts_.back(), Qt::ToolTipRole);
  }
  chooser_->setEnabled(!texts_.isEmpty());
  if (texts_.isEmpty()) chooser_->setItemText(0, QStringLiteral("（没有常用回复）"));

  auto* label = new QLabel(QStringLiteral("常用回复(&T)："), this);
  label->setBuddy(chooser_);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 0, 12, 0);
  row->addWidget(label);
  row->addWidget(chooser_, 1);
  auto* grid = dialog.findChild<QGridLayout*>(QStringLiteral("replyLayout"));
  if (QLayoutItem* spacer = grid->itemAtPosition(kBottomRow, kFreeColumn)) {
    grid->removeItem(spacer);
    delete spacer;
  }
  grid->addWidget(this, kBottomRow, kFreeColumn);
  QWidget::setTabOrder(dialog.ui->teDBLCbxCity, chooser_);

  connect(chooser_, &QComboBox::activated, this, [this](int item) {
    vcl::RunGuarded([&] { InsertTemplate(item - 1); });
    chooser_->setCurrentIndex(0);
  });
  for (int index = 0; index < kShortcutCount && index < TemplateCount(); ++index) {
    auto* shortcut =
        new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index)), &dialog);
    connect(shortcut, &QShortcut::activated, this,
            [this, index] { vcl::RunGuarded([&] { InsertTemplate(index); }); });
  }
}

void ReplyTemplateChooser::InsertTemplate(int index) {
  if (index < 0 || index >= TemplateCount()) return;
  QTextCursor cursor = reply_.textCursor();
  // Never inside the greeting: a template goes after it.
  if (!greeting_.isEmpty() && reply_.toPlainText().startsWith(greeting_) &&
      cursor.selectionStart() < greeting_.size()) {
    cursor.setPosition(static_cast<int>(greeting_.size()));
  }
  cursor.insertText(texts_[index]);
  reply_.setTextCursor(cursor);
  reply_.setFocus();
}
