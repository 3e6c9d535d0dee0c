#include "forms/ReplyTemplateChooser.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTextCursor>
#include <string>

#include "feedback/Reply.h"
#include "feedback/ReplyTemplate.h"
#include "forms/UntAnsw.h"
#include "forms/UntUserIdea.h"
#include "host/ZEBClient.h"
#include "platform/data/DataPacket.h"
#include "platform/ui/DBControls.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/ListShape.h"
#include "protocol/ReplyTemplates.h"

namespace {

constexpr int kShortcutCount = 9;
// A saved reply's title: its first characters.
constexpr int kSavedTitleChars = 10;

std::string Str(std::string_view text) { return std::string(text); }
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The bottom row's free cell, between the region chooser and OK.
constexpr int kBottomRow = 2;
constexpr int kFreeColumn = 2;

}  // namespace

ReplyTemplateChooser::ReplyTemplateChooser(TfrmAnsw& dialog, TfrmUserIdea& feedbackWindow)
    : QWidget(&dialog),
      reply_(*dialog.ReplyMemo()),
      chooser_(new QComboBox(this)),
      client_(*feedbackWindow.ZEBClient),
      workerNo_(client_.GetWorkerNO()) {
  setObjectName(QStringLiteral("ReplyTemplateChooser"));
  vcl::Variant packet;
  client_.OpenByServerFlag(Str(protocol::kTemplateQueryFlag),
                           feedback::TemplateQueryParameters(workerNo_), packet,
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
  chooser_->addItem(QStringLiteral("＋ 把本次回复存为个人常用回复"));
  const vcl::DataPacket& rows = *packet.AsPacket();
  for (std::size_t row = 0; row < rows.RowCount(); ++row) {
    const feedback::TemplateFills fills{nickname, workerNo_, rows.Text(row, kStaffName)};
    AddTemplate(Q(rows.Text(row, kTitle)), rows.Text(row, kKind) == protocol::kOwnTemplate,
                QString::fromStdString(feedback::FillTemplate(rows.Text(row, kText), fills)));
  }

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
  QWidget::setTabOrder(dialog.RegionBox(), chooser_);

  // Seen before any box of the dialog takes them (a combo box would).
  dialog.installEventFilter(this);
  for (QWidget* box : dialog.findChildren<QWidget*>()) box->installEventFilter(this);
  connect(chooser_, &QComboBox::activated, this, [this](int item) {
    vcl::RunGuarded([&] {
      if (item == chooser_->count() - 1) {
        SaveReplyAsOwn();
      } else {
        InsertTemplate(item - 1);
      }
    });
    chooser_->setCurrentIndex(0);
  });
}

void ReplyTemplateChooser::AddTemplate(const QString& title, bool own, const QString& text) {
  texts_ << text;
  const int number = TemplateCount();
  const QString owner = own ? QStringLiteral("［个人］") : QString();
  // Before the item that saves the reply, which stays last.
  chooser_->insertItem(number,
                       number <= kShortcutCount
                           ? QStringLiteral("%1 %2%3（Ctrl+%1）").arg(number).arg(owner, title)
                           : QStringLiteral("%1 %2%3").arg(number).arg(owner, title));
  chooser_->setItemData(number, text, Qt::ToolTipRole);
}

// Ctrl+1 to Ctrl+9 anywhere in the dialog, whichever box has the focus.
bool ReplyTemplateChooser::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const int digit = key->key() - Qt::Key_0;
    if (key->modifiers() == Qt::ControlModifier && digit >= 1 && digit <= kShortcutCount) {
      vcl::RunGuarded([&] { InsertTemplate(digit - 1); });
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The reply as written, without the greeting the dialog opened with,
// becomes one of the operator's own templates, titled by its first words.
void ReplyTemplateChooser::SaveReplyAsOwn() {
  QString text = reply_.toPlainText();
  if (!greeting_.isEmpty() && text.startsWith(greeting_)) text = text.mid(greeting_.size());
  text = text.trimmed();
  if (text.isEmpty()) {
    zeb::InfoDlg("回复中除问候语外没有内容，没有存为常用回复。");
    return;
  }
  QString title = text.simplified().left(kSavedTitleChars);
  const std::string parameters =
      feedback::TemplateSaveParameters(title.toStdString(), text.toStdString(), workerNo_);
  client_.UpdateByServerFlag(Str(protocol::kTemplateSaveFlag), parameters);
  AddTemplate(title, true, text);
  zeb::InfoDlg(
      QStringLiteral("已存为个人常用回复 %1：%2").arg(TemplateCount()).arg(title).toStdString());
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
