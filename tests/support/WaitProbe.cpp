/*
 * Measures whether the GUI thread stays alive during a session's request. A timer and a small
 * window produce ticks and repaints; the handler of waitShown copies the counts so far, so a test
 * can compare them with the final ones. The same handler clicks the button, tries a nested request
 * and may schedule the cancel.
 */
#include "tests/support/WaitProbe.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <exception>

namespace testing_host {

namespace {

QString Labels(const QWidget& window) {
  QStringList texts;
  for (const QLabel* label : window.findChildren<QLabel*>()) texts << label->text();
  return texts.join(QLatin1Char(' '));
}

}  // namespace

class WaitProbe::Canvas : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    ++paints;
    QWidget::paintEvent(event);
  }
};

WaitProbe::WaitProbe(workstation::ServerSession& session,
                     std::optional<std::chrono::milliseconds> cancelAfter)
    : session_(session),
      canvas_(std::make_unique<Canvas>()),
      button_(new QPushButton(canvas_.get())) {
  button_->setText(QStringLiteral("查询"));
  auto* layout = new QVBoxLayout(canvas_.get());
  layout->addWidget(button_);
  canvas_->resize(200, 100);
  canvas_->show();
  // Waits for the window to be on screen, since a hidden one gets no paint events.
  EXPECT_TRUE(QTest::qWaitForWindowExposed(canvas_.get()));
  QObject::connect(button_, &QPushButton::clicked, [this] { ++clicks_; });
  QObject::connect(&tick_, &QTimer::timeout, [this] {
    ++ticks_;
    canvas_->update();
  });
  // At 10 ms a wait of 200 ms allows some 20 ticks, while a blocked event loop gives none.
  tick_.start(10);
  QObject::connect(&session.Wait(), &workstation::RequestWait::waitShown, canvas_.get(),
                   [this, cancelAfter](workstation::WaitDialog* dialog) {
                     ++shown_;
                     ticksWhenShown_ = ticks_;
                     paintsWhenShown_ = canvas_->paints;
                     dialogText_ = Labels(*dialog);
                     // Only the button's own signal raises clicks_, so Clicks() tells whether this
                     // press got through.
                     QTest::mouseClick(button_, Qt::LeftButton);
                     try {
                       // Runs inside the first request's wait. The exception is caught here and
                       // only its text kept, so it does not spread into the signal's sender.
                       session_.OpenByServerFlag("USER_IDEA_CITY_QUERY", "", 1, -1);
                     } catch (const std::exception& error) {
                       secondRequest_ = error.what();
                     }
                     if (!cancelAfter) return;
                     // With the dialog as the timer's context: no click once it is gone.
                     QTimer::singleShot(*cancelAfter, dialog, [this, dialog] {
                       auto* cancel = dialog->findChild<QPushButton*>("waitCancel");
                       ASSERT_NE(cancel, nullptr);
                       QTest::mouseClick(cancel, Qt::LeftButton);
                       cancellingText_ = Labels(*dialog);
                     });
                   });
}

// Defined here because unique_ptr needs the complete Canvas to delete it.
WaitProbe::~WaitProbe() = default;

int WaitProbe::Paints() const { return canvas_->paints; }

}  // namespace testing_host
