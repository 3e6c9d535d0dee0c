#pragma once

class QMainWindow;
class QSettings;

namespace workstation {

// The main window's geometry and the arrangement of its docks and toolbars,
// kept between runs. Restoring what was never saved (or cannot be read)
// gives the first run: the window maximized on its screen, with 1280 by
// 800 centred to come back to (or less where the screen's available area,
// without panels, cannot hold that with the window manager's frame around
// it), and on a screen narrower than 1024 pixels the side docks below, as
// tabs beside the bottom dock, so that a module's window has the width.
// The frame is known only once the window is shown: until then room for a
// title bar and borders is kept, and when the frame becomes known while
// the window is not maximized it is fitted to it once, size and position.
// Returns whether a saved layout was restored.
bool RestoreWindowLayout(QMainWindow& window, const QSettings& settings);
void SaveWindowLayout(const QMainWindow& window, QSettings& settings);

}  // namespace workstation
