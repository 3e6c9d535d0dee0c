#include "tests/support/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <string>

namespace testing_host {

namespace {

// OnNextModal calls whose drive has neither run nor given up.
int pendingDrivers = 0;

constexpr const char* kDriving = "testing_host.driving";  // a drive is running on it
// When the last drive on it ended, on Clock()'s scale.
constexpr const char* kDrivenAt = "testing_host.drivenAt";
// How long a dialog may stay open after its drive: a drive may close it
// through a timer of its own (a button's animated click takes 100 ms).
constexpr qint64 kDrivenGraceMs = 2000;

QElapsedTimer& Clock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer started;
    started.start();
    return started;
  }();
  return clock;
}

// How long a driver looks for its dialog. Counted in time, not in tries:
// the workstation's session runs an event loop of its own while a request
// waits, so zero-delay timers come round many times before a dialog opens.
constexpr qint64 kLookForMs = 10000;

void Poll(const std::shared_ptr<std::function<void(QDialog*)>>& drive, qint64 until, int tries) {
  if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
    --pendingDrivers;
    // Marked as driven however the drive ends.
    struct Driving {
      QPointer<QDialog> dialog;
      explicit Driving(QDialog* d) : dialog(d) { dialog->setProperty(kDriving, true); }
      ~Driving() {
        if (dialog) {
          dialog->setProperty(kDriving, false);
          dialog->setProperty(kDrivenAt, Clock().elapsed());
        }
      }
      Driving(const Driving&) = delete;
      Driving& operator=(const Driving&) = delete;
    } driving(dialog);
    (*drive)(dialog);
    return;
  }
  if (Clock().elapsed() > until && tries >= 100) {
    --pendingDrivers;
    ADD_FAILURE() << "no modal dialog appeared";
    return;
  }
  // At once at first, then every few milliseconds.
  QTimer::singleShot(tries < 100 ? 0 : 5, [drive, until, tries] { Poll(drive, until, tries + 1); });
}

std::string CurrentTest() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "";
}

// What the window says: a message box's text, or the visible labels and
// texts of another window.
QString TextOf(const QWidget& window) {
  QStringList parts;
  const auto add = [&parts](const QString& text) {
    if (!text.trimmed().isEmpty()) {
      parts << text.trimmed();
    }
  };
  if (const auto* box = qobject_cast<const QMessageBox*>(&window)) {
    add(box->text());
    add(box->informativeText());
    return parts.join(QStringLiteral(" | "));
  }
  for (const auto* label : window.findChildren<QLabel*>()) {
    if (label->isVisibleTo(&window)) add(label->text());
  }
  for (const auto* edit : window.findChildren<QLineEdit*>()) {
    if (edit->isVisibleTo(&window)) add(edit->text());
  }
  for (const auto* edit : window.findChildren<QPlainTextEdit*>()) {
    if (edit->isVisibleTo(&window)) add(edit->toPlainText());
  }
  for (const auto* edit : window.findChildren<QTextEdit*>()) {
    if (edit->isVisibleTo(&window)) add(edit->toPlainText());
  }
  return parts.join(QStringLiteral(" | "));
}

class ModalWatchdog : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
      auto* widget = static_cast<QWidget*>(watched);
      if (widget->isWindow() && widget->isModal()) {
        // After the zero-delay timers already queued, a driver's among them.
        const QPointer<QWidget> window(widget);
        QTimer::singleShot(0, this, [this, window, test = CurrentTest()] { Check(window, test); });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Check(const QPointer<QWidget>& window, const std::string& test) {
    if (!window || !window->isVisible() || !window->isModal()) {
      return;
    }
    // A driver still to come, a drive at work on it or just done with it, or
    // another modal window above it (checked on its own): look again shortly.
    const QVariant drivenAt = window->property(kDrivenAt);
    const bool driven = drivenAt.isValid();
    if (pendingDrivers > 0 || window->property(kDriving).toBool() ||
        (driven && Clock().elapsed() - drivenAt.toLongLong() < kDrivenGraceMs) ||
        QApplication::activeModalWidget() != window) {
      QTimer::singleShot(10, this, [this, window, test] { Check(window, test); });
      return;
    }
    const std::string now = CurrentTest();
    ADD_FAILURE() << (driven ? "a modal dialog was left open by its driver"
                             : "a modal dialog opened that the test did not expect")
                  << (test != now ? " (opened in " + test + ")" : std::string()) << ": title \""
                  << window->windowTitle().toStdString() << "\", text \""
                  << TextOf(*window).toStdString() << "\"; closing it";
    if (auto* dialog = qobject_cast<QDialog*>(window.data())) {
      dialog->reject();
    } else if (!window->close()) {
      window->hide();
    }
  }
};

}  // namespace

void OnNextModal(std::function<void(QDialog* dialog)> drive) {
  auto shared = std::make_shared<std::function<void(QDialog*)>>(std::move(drive));
  ++pendingDrivers;
  const qint64 until = Clock().elapsed() + kLookForMs;
  QTimer::singleShot(0, [shared, until] { Poll(shared, until, 0); });
}

void InstallModalWatchdog() {
  Clock();
  QApplication::instance()->installEventFilter(new ModalWatchdog(QApplication::instance()));
}

}  // namespace testing_host
