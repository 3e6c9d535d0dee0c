#include "workstation/WindowLayout.h"

#include <QDockWidget>
#include <QEvent>
#include <QMainWindow>
#include <QMargins>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <algorithm>

namespace workstation {

namespace {

const QString kGeometry = QStringLiteral("mainWindow/geometry");
const QString kState = QStringLiteral("mainWindow/state");

constexpr QSize kFirstRunSize(1280, 800);
// Narrower than this, a module's window and a dock beside it do not fit
// side by side: the feedback window needs about 680 pixels, a side dock 220.
constexpr int kSideDocksWidth = 1024;
// Room for a frame not known yet: a title bar and borders a little larger
// than common window managers draw.
constexpr QMargins kFrameReserve(8, 40, 8, 8);
// A window manager that draws its frame tells it soon after the window is
// mapped; a frame that has not come by then is taken as none.
constexpr int kFrameWaitMs = 3000;

// The window manager's frame around the window, zero while it is not known.
QMargins FrameMargins(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect client = window.geometry();
  return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
          frame.bottom() - client.bottom()};
}

QRect AvailableArea(const QWidget& window) {
  const QScreen* screen = window.screen();
  return screen != nullptr ? screen->availableGeometry() : QRect(QPoint(0, 0), kFirstRunSize);
}

// The first-run size within `available` with `frame` around it, centred
// there: the size the window comes back to from maximized.
void FitInto(QWidget& window, const QRect& available, const QMargins& frame) {
  const QSize size =
      kFirstRunSize.boundedTo(available.size().shrunkBy(frame)).expandedTo(window.minimumSize());
  const QSize outer = size.grownBy(frame);
  const int x = available.left() + std::max(0, (available.width() - outer.width()) / 2);
  const int y = available.top() + std::max(0, (available.height() - outer.height()) / 2);
  window.resize(size);
  window.move(x, y);  // a window's position is its frame's
}

// On a screen too narrow for a module's window beside the side docks, each
// side dock goes below, as a tab beside the dock already there, so that
// the module's window has the whole width.
void DocksBelowOnNarrowScreen(QMainWindow& window, const QRect& available) {
  if (available.width() >= kSideDocksWidth) return;
  QDockWidget* below = nullptr;
  QList<QDockWidget*> beside;
  for (QDockWidget* dock : window.findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
    const Qt::DockWidgetArea area = window.dockWidgetArea(dock);
    if (area == Qt::BottomDockWidgetArea && below == nullptr) below = dock;
    if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) beside << dock;
  }
  if (below == nullptr) return;
  for (QDockWidget* dock : beside) {
    window.tabifyDockWidget(below, dock);
  }
  below->raise();
}

// Fits the shown window to its screen once its frame is known: the frame
// comes from the window manager after the window is mapped, with a move or
// resize of the window. Gone once it has fitted, or when no frame came.
class FirstRunFit : public QObject {
 public:
  explicit FirstRunFit(QMainWindow& window) : QObject(&window), window_(window) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &window_) return false;
    if (event->type() == QEvent::Show && !waiting_) {
      waiting_ = true;
      QTimer::singleShot(kFrameWaitMs, this, &QObject::deleteLater);
    }
    // A maximized window is the window manager's to place; its size to come
    // back to stays as it was set.
    if (waiting_ && !window_.isMaximized() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Move ||
         event->type() == QEvent::Resize)) {
      const QMargins frame = FrameMargins(window_);
      if (!frame.isNull()) {
        window_.removeEventFilter(this);
        deleteLater();
        FitInto(window_, AvailableArea(window_), frame);
      }
    }
    return false;
  }

 private:
  QMainWindow& window_;
  bool waiting_ = false;
};

}  // namespace

bool RestoreWindowLayout(QMainWindow& window, const QSettings& settings) {
  if (!window.restoreGeometry(settings.value(kGeometry).toByteArray())) {
    const QRect available = AvailableArea(window);
    const QMargins frame = FrameMargins(window);
    FitInto(window, available, frame.isNull() ? kFrameReserve : frame);
    DocksBelowOnNarrowScreen(window, available);
    new FirstRunFit(window);
    // The operator's workstation takes the whole screen; the size above is
    // the one it comes back to.
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return false;
  }
  window.restoreState(settings.value(kState).toByteArray());
  return true;
}

void SaveWindowLayout(const QMainWindow& window, QSettings& settings) {
  settings.setValue(kGeometry, window.saveGeometry());
  settings.setValue(kState, window.saveState());
}

}  // namespace workstation
