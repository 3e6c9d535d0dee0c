#include "tests/support/ModalDriver.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <memory>

namespace testing_host {

namespace {

void Poll(const std::shared_ptr<std::function<void(QDialog*)>>& drive, int triesLeft) {
  if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
    (*drive)(dialog);
    return;
  }
  if (triesLeft == 0) {
    ADD_FAILURE() << "no modal dialog appeared";
    return;
  }
  QTimer::singleShot(0, [drive, triesLeft] { Poll(drive, triesLeft - 1); });
}

}  // namespace

void OnNextModal(std::function<void(QDialog* dialog)> drive) {
  auto shared = std::make_shared<std::function<void(QDialog*)>>(std::move(drive));
  QTimer::singleShot(0, [shared] { Poll(shared, 100); });
}

}  // namespace testing_host
