#include "workstation/RequestWait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <exception>
#include <memory>
#include <optional>

#include "server/store/Store.h"
#include "server/store/StoreThread.h"
#include "workstation/GuiMailbox.h"

namespace workstation {

namespace {

// How often a cancel is sent again while the request goes on: one sent
// between two of its statements finds nothing running.
constexpr std::chrono::milliseconds kCancelAgain{200};

// Close counts as input, so a window cannot be closed under a running request. Paint and timer
// events are not listed and go on as usual.
bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

WaitDialog::WaitDialog(QWidget* parent)
    : QDialog(parent),
      text_(new QLabel(QStringLiteral("正在等待数据库…"), this)),
      cancel_(new QPushButton(QStringLiteral("取消"), this)) {
  setObjectName(QStringLiteral("waitDialog"));
  setWindowTitle(QStringLiteral("客服工作台"));
  cancel_->setObjectName(QStringLiteral("waitCancel"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &WaitDialog::reject);
}

void WaitDialog::ShowCancelling() {
  text_->setText(QStringLiteral("正在取消…"));
  cancel_->setEnabled(false);
}

// The disabled button doubles as the mark that a cancel was already asked for, so Escape pressed
// after it emits nothing more.
void WaitDialog::reject() {
  // Stays up until the request has ended; RequestWait closes it.
  if (cancel_->isEnabled()) emit cancelRequested();
}

RequestWait::RequestWait(server::StoreThread& thread, GuiMailbox& mailbox, Cancel cancel,
                         Cancel resume, QObject* parent)
    : QObject(parent),
      thread_(thread),
      mailbox_(mailbox),
      cancel_(std::move(cancel)),
      resume_(std::move(resume)) {}

bool RequestWait::eventFilter(QObject* watched, QEvent* event) {
  if (!running_ || !IsInput(event->type())) return false;
  if (dialog_ != nullptr) {
    // Input reaches the dialog's native window first and its widgets afterwards, so both must be
    // let through for the cancel button to work.
    if (watched == dialog_->windowHandle()) return false;
    if (auto* widget = qobject_cast<QWidget*>(watched);
        widget != nullptr && (widget == dialog_ || dialog_->isAncestorOf(widget))) {
      return false;
    }
  }
  return true;  // held back: the window is waiting for its request
}

vcl::Variant RequestWait::Run(const std::function<vcl::Variant()>& request) {
  if (running_) {
    throw vcl::Exception("上一个数据库请求还没有完成，请等它完成后再试。");
  }
  std::optional<vcl::Variant> answer;
  std::exception_ptr error;
  if (QApplication::instance() == nullptr) {  // no event loop to keep going
    thread_.Run([&] {
      resume_();
      answer = request();
    });
    return std::move(*answer);
  }
  running_ = true;
  qApp->installEventFilter(this);
  QEventLoop loop;
  bool done = false;
  // `request`, the outcome's place and `loop` outlive the task: this waits
  // until the mailbox has brought the outcome back. What the task made goes
  // back through the mailbox whole, so the store's thread keeps nothing of
  // it, an exception included.
  thread_.Post([this, &request, &answer, &error, &done, &loop] {
    std::optional<vcl::Variant> made;
    std::exception_ptr failed;
    try {
      resume_();
      made = request();
    } catch (...) {
      failed = std::current_exception();
    }
    mailbox_.Post([&answer, &error, &done, &loop, made = std::move(made),
                   failed = std::move(failed)]() mutable {
      answer = std::move(made);
      error = std::move(failed);
      done = true;
      loop.quit();
    });
  });
  const auto finished = [&done] { return done; };

  bool cancelled = false;
  // Owned by the window it shows over, and deleted when the request ends.
  QPointer<WaitDialog> dialog;
  QTimer show;
  show.setSingleShot(true);
  QTimer again;
  QObject::connect(&show, &QTimer::timeout, &loop, [&] {
    if (finished()) return;
    dialog = new WaitDialog(QApplication::activeWindow());
    QObject::connect(dialog.data(), &WaitDialog::cancelRequested, &loop, [&] {
      cancelled = true;
      dialog->ShowCancelling();
      cancel_();
      again.start(kCancelAgain);
    });
    dialog_ = dialog.data();
    dialog->show();
    emit waitShown(dialog.data());
  });
  QObject::connect(&again, &QTimer::timeout, &loop, [this] { cancel_(); });
  show.start(kShowAfter);
  while (!finished()) loop.exec();
  again.stop();
  show.stop();
  dialog_ = nullptr;
  delete dialog.data();
  qApp->removeEventFilter(this);
  running_ = false;
  emit ended();

  if (error) {
    if (!cancelled) std::rethrow_exception(error);
    try {
      std::rethrow_exception(error);
    } catch (const server::StoreError&) {
      throw server::StoreError("操作已取消，本次操作没有完成。");
    }
  }
  return std::move(*answer);
}

}  // namespace workstation
