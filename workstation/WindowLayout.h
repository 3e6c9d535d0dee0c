#pragma once

class QMainWindow;
class QSettings;

namespace workstation {

// The main window's geometry and the arrangement of its docks and toolbars,
// kept between runs. Restoring what was never saved (or cannot be read)
// gives the window its first-run size, 1280 by 800 or the screen's
// available area where that is smaller. Returns whether a saved layout was
// restored.
bool RestoreWindowLayout(QMainWindow& window, const QSettings& settings);
void SaveWindowLayout(const QMainWindow& window, QSettings& settings);

}  // namespace workstation
