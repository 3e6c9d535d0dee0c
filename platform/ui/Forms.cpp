#include "platform/ui/Forms.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QShowEvent>
#include <QStyle>
#include <QVariant>
#include <functional>

#include "platform/data/Errors.h"
#include "platform/ui/HandlerGuard.h"
#include "platform/ui/Handles.h"

namespace vcl {

namespace {

// The MDI frame of a form. It tells the form when it goes, so a form whose
// frame is destroyed first (its main window closing) does not touch it again.
class MdiFrame final : public QMdiSubWindow {
 public:
  explicit MdiFrame(std::function<void()> onGone) : onGone_(std::move(onGone)) {}
  ~MdiFrame() override { onGone_(); }

 private:
  std::function<void()> onGone_;
};

// The icon every frame in `area` shows in its title bar, made once per area.
// A frame otherwise makes its own copy of the style's icon, and each copy's
// scaled pixmap is kept under its own key in the application's pixmap cache:
// about 1.7 KB more held for every window ever opened, until the cache is full.
QIcon FrameIcon(QMdiArea* area) {
  constexpr const char* kProperty = "vcl_frame_icon";
  QVariant icon = area->property(kProperty);
  if (!icon.isValid()) {
    icon = QVariant::fromValue(
        area->style()->standardIcon(QStyle::SP_TitleBarMenuButton, nullptr, area));
    area->setProperty(kProperty, icon);
  }
  return icon.value<QIcon>();
}

QMdiArea* MdiAreaOf(QWidget* owner) {
  auto* mainWindow = qobject_cast<QMainWindow*>(owner);
  return mainWindow ? qobject_cast<QMdiArea*>(mainWindow->centralWidget()) : nullptr;
}

}  // namespace

TMdiChildForm::TMdiChildForm(QWidget* owner) {
  QMdiArea* area = MdiAreaOf(owner);
  if (!area) throw EInvalidOperation("无法创建窗体：主窗体不能容纳子窗口");
  auto* frame = new MdiFrame([this] { subWindow_ = nullptr; });
  frame->setWindowIcon(FrameIcon(area));
  frame->setWidget(this);
  area->addSubWindow(frame);
  subWindow_ = frame;
  installEventFilter(this);
}

TMdiChildForm::~TMdiChildForm() {
  // Destroyed directly: take the frame along, after leaving it, so that the
  // frame does not delete this form a second time.
  if (QMdiSubWindow* frame = subWindow_) {
    frame->setWidget(nullptr);
    setParent(nullptr);
    delete frame;
  }
}

void TMdiChildForm::Show() {
  QWidget::show();
  subWindow_->showMaximized();
  subWindow_->mdiArea()->setActiveSubWindow(subWindow_);
  subWindow_->raise();
  if (shown_) return;
  shown_ = true;
  FormShow();
}

THandle TMdiChildForm::Handle() { return HandleOf(this); }

void TMdiChildForm::RunCreate() {
  RunGuarded([this] { FormCreate(); });
}

// Every close, of the frame or of the form itself, arrives here as the form's
// close event: the frame's close closes its widget first.
bool TMdiChildForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched != this || event->type() != QEvent::Close)
    return QWidget::eventFilter(watched, event);
  TCloseAction action = TCloseAction::Hide;
  RunGuarded([&] { FormClose(action); });
  switch (action) {
    case TCloseAction::None:
      event->ignore();
      break;
    case TCloseAction::Minimize:
      event->ignore();
      subWindow_->showMinimized();
      break;
    case TCloseAction::Hide:
      event->accept();
      subWindow_->hide();
      break;
    case TCloseAction::Free:
      event->accept();
      subWindow_->hide();
      subWindow_->deleteLater();
      break;
  }
  return true;
}

TModalForm::TModalForm(QWidget* owner) : QDialog(owner) {}

TModalForm::~TModalForm() = default;

TModalResult TModalForm::ShowModal() {
  // Closing with the close box or Escape rejects, which reads as cancel.
  result_ = exec() == QDialog::Accepted ? TModalResult::Ok : TModalResult::Cancel;
  return result_;
}

void TModalForm::SetModalResult(TModalResult result) {
  result_ = result;
  if (result == TModalResult::Ok) accept();
  if (result == TModalResult::Cancel) reject();
}

void TModalForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) RunGuarded([this] { FormShow(); });
}

}  // namespace vcl
