#pragma once

#include <QString>

namespace workstation {

class Workstation;

// Unattended run: shows the main window at 1280 by 800, opens the feedback
// window through the module, and saves the main window as a PNG. Errors and
// dialogs go to standard error instead of waiting for an operator (every
// question is answered no). Empty on success, else what went wrong.
QString TakeScreenshot(Workstation& workstation, const QString& file);

}  // namespace workstation
