#pragma once

#include <QDialog>
#include <functional>

namespace testing_host {

// Runs `drive` on the next modal dialog once it is up, from a zero-delay
// timer inside the dialog's own event loop. Reports a test failure if no
// modal dialog appears.
void OnNextModal(std::function<void(QDialog* dialog)> drive);

}  // namespace testing_host
