#include "forms/UndoDelete.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "forms/UntUserIdea.h"
#include "platform/ui/HandlerGuard.h"
#include "protocol/DeskRequests.h"
#include "protocol/ListShape.h"
#include "protocol/Offers.h"

UndoDeleteBar* UndoDeleteBar::MakeFor(TfrmUserIdea& window) {
  if (!protocol::Offered(window.ZEBClient->Offers(), protocol::kOfferUndoDelete)) return nullptr;
  return new UndoDeleteBar(window);
}

UndoDeleteBar::UndoDeleteBar(TfrmUserIdea& window)
    : QWidget(&window),
      window_(window),
      message_(new QLabel(this)),
      undo_(new QAction("撤销删除(&U)", &window)) {
  setObjectName("UndoDeleteBar");
  message_->setObjectName("lblUndoDelete");
  message_->setTextFormat(Qt::RichText);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 0, 4, 0);
  layout->addWidget(message_);
  layout->addStretch();
  undo_->setObjectName("pmiUndoDelete");
  undo_->setShortcut(QKeySequence::Undo);
  undo_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  undo_->setEnabled(false);
  window.addAction(undo_);
  window.pmWebFaq->addAction(undo_);
  window.FormLayout()->addWidget(this);
  connect(message_, &QLabel::linkActivated, this,
          [this](const QString&) { vcl::RunGuarded([this] { Undo(); }); });
  connect(undo_, &QAction::triggered, this, [this] { vcl::RunGuarded([this] { Undo(); }); });
  hide();
}

void UndoDeleteBar::Deleted(const std::string& id, const std::string& callerNo) {
  deletedId_ = id;
  message_->setText(QString("已删除 %1 的留言 <a href=\"undo\">撤销</a>")
                        .arg(QString::fromStdString(callerNo).toHtmlEscaped()));
  undo_->setEnabled(true);
  show();
}

void UndoDeleteBar::Clear() {
  deletedId_.clear();
  undo_->setEnabled(false);
  hide();
}

// Tried once: brought back, or refused (too late, someone else's delete),
// there is nothing left to undo. The list is queried again with the entry
// back in it, and it becomes the current row.
void UndoDeleteBar::Undo() {
  if (deletedId_.empty()) return;
  const std::string id = deletedId_;
  Clear();
  window_.ZEBClient->UpdateByServerFlag(std::string(protocol::kUndoDeleteFlag), id);
  window_.QueryButton()->click();
  window_.cdsWebFaq.Locate(protocol::Name(protocol::feedback_list::kId), id);
}
