#pragma once

#include <QString>

namespace workstation {

class Workstation;

// Unattended run: shows the main window at 1280 by 800, opens the feedback
// window through the module, and saves the main window as a PNG. Nothing
// waits for an operator: notices, questions (answered no) and plain messages
// go to standard error. Empty on success, else every error that was shown.
QString TakeScreenshot(Workstation& workstation, const QString& file);

}  // namespace workstation
