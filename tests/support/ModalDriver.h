#pragma once

#include <QDialog>
#include <functional>

namespace testing_host {

// Runs `drive` on the next modal dialog once it is up, from a zero-delay
// timer inside the dialog's own event loop. Reports a test failure if no
// modal dialog appears.
void OnNextModal(std::function<void(QDialog* dialog)> drive);

// Watches every window the application shows: a modal one that no driver is
// about to answer fails the running test with its title and text and is
// closed, so the test ends instead of waiting in the window's event loop for
// a click that never comes. The same goes for a dialog its driver left open.
// A driver counts from OnNextModal until its drive has run; other tests'
// zero-delay timers queued before the window opened run before the check.
// Call once, after the QApplication exists.
void InstallModalWatchdog();

}  // namespace testing_host
