/*
 * Offers the operator one undo of the latest delete, through a link, a menu item and two shortcuts
 * that all end in Undo(). Deleted() arms it by storing the entry's id and showing the bar; Clear()
 * disarms it. The stored id is the state that counts: while it is empty, Undo() does nothing. The
 * line telling what came back is a separate label, because the bar itself is hidden by then.
 */
#include "forms/UndoDelete.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "forms/UntUserIdea.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/DeskRequests.h"
#include "protocol/ListShape.h"
#include "protocol/Offers.h"

UndoDeleteBar* UndoDeleteBar::MakeFor(TfrmUserIdea& window) {
  if (!protocol::Offered(window.ZEBClient->Offers(), protocol::kOfferUndoDelete)) return nullptr;
  return new UndoDeleteBar(window);
}

QKeySequence UndoDeleteBar::OwnKey() { return {Qt::ALT | Qt::Key_U}; }

UndoDeleteBar::UndoDeleteBar(TfrmUserIdea& window)
    : QWidget(&window),
      window_(window),
      message_(new QLabel(this)),
      undone_(new QLabel(&window)),
      undo_(new QAction("撤销删除(&U)", &window)) {
  setObjectName("UndoDeleteBar");
  message_->setObjectName("lblUndoDelete");
  // Rich text makes the anchor a link, so whatever Deleted() puts around it has to be escaped.
  message_->setTextFormat(Qt::RichText);
  // Tab reaches the link, Enter or Space follows it.
  message_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  message_->installEventFilter(this);
  const QString keys =
      QStringLiteral("撤销：%1，或在列表中按 %2")
          .arg(OwnKey().toString(QKeySequence::NativeText),
               QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText));
  message_->setToolTip(keys);
  auto* hint =
      new QLabel(QStringLiteral("（%1）").arg(OwnKey().toString(QKeySequence::NativeText)), this);
  hint->setObjectName("lblUndoDeleteKey");
  hint->setToolTip(keys);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addWidget(message_);
  layout->addWidget(hint);
  layout->addStretch();
  undone_->setObjectName("lblUndoneDelete");
  // This line carries the nickname unescaped; as plain text, any markup in it is shown literally.
  undone_->setTextFormat(Qt::PlainText);
  undone_->setContentsMargins(4, 0, 4, 0);
  undone_->hide();
  undo_->setObjectName("pmiUndoDelete");
  undo_->setShortcuts({QKeySequence::Undo, OwnKey()});
  undo_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // Enabled only between Deleted() and Clear(), so the shortcuts and the menu item do nothing at
  // other times.
  undo_->setEnabled(false);
  window.addAction(undo_);
  window.pmWebFaq->addAction(undo_);
  window.FormLayout()->addWidget(this);
  window.FormLayout()->addWidget(undone_);
  // Next after 删除 in the Tab order, while there is something to undo.
  QWidget::setTabOrder(window.DeleteButton(), message_);
  connect(message_, &QLabel::linkActivated, this,
          [this](const QString&) { vcl::RunGuarded([this] { Undo(); }); });
  connect(undo_, &QAction::triggered, this, [this] { vcl::RunGuarded([this] { Undo(); }); });
  hide();
}

bool UndoDeleteBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == message_ && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad Enter carries the keypad modifier, so that one is masked out; with Ctrl, Alt or Shift
    // held the key passes on.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
         key->key() == Qt::Key_Space) &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      vcl::RunGuarded([this] { Undo(); });
      // Consumed here, so the label does not act on the same key as well.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void UndoDeleteBar::Deleted(const std::string& id, const std::string& callerNo,
                            const std::string& nickname) {
  // A second delete overwrites the first: after deleting 57 and then 58, only 58 can be brought
  // back.
  deletedId_ = id;
  deletedEntry_ = QStringLiteral("%1（%2）")
                      .arg(QString::fromStdString(nickname), QString::fromStdString(callerNo));
  message_->setText(QString("已删除 %1 的留言 <a href=\"undo\">撤销</a>")
                        .arg(QString::fromStdString(callerNo).toHtmlEscaped()));
  undo_->setEnabled(true);
  undone_->hide();
  show();
}

void UndoDeleteBar::Clear() {
  deletedId_.clear();
  undo_->setEnabled(false);
  // The focus on the link goes back to the list rather than out of the window.
  if (message_->hasFocus()) window_.FeedbackGrid()->setFocus(Qt::OtherFocusReason);
  // Hidden last, since hiding a focused widget moves the focus by itself and the check above would
  // come too late.
  hide();
}

// Tried once: brought back, or refused (too late, someone else's delete),
// there is nothing left to undo. The list is queried again with the entry
// back in it, and it becomes the current row.
void UndoDeleteBar::Undo() {
  if (deletedId_.empty()) return;
  // Copied because Clear() empties the member. Clearing before the request means a refusal leaves
  // the undo disarmed too.
  const std::string id = deletedId_;
  Clear();
  // If this throws, the steps below are skipped, so nothing is reported as brought back.
  window_.ZEBClient->UpdateByServerFlag(std::string(protocol::kUndoDeleteFlag), id);
  undone_->setText(QStringLiteral("已撤销删除 %1的留言").arg(deletedEntry_));
  undone_->show();
  // Comes before Locate, which can find the entry only once the list holds it again.
  window_.QueryButton()->click();
  window_.cdsWebFaq.Locate(protocol::Name(protocol::feedback_list::kId), id);
}
