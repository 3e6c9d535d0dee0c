#include "workstation/WindowLayout.h"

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

// The first-run size within `available` with `frame` around it, and the
// frame's top-left that keeps it all inside.
void FitInto(QWidget& window, const QRect& available, const QMargins& frame) {
  const QSize size =
      kFirstRunSize.boundedTo(available.size().shrunkBy(frame)).expandedTo(window.minimumSize());
  const QSize outer = size.grownBy(frame);
  const QPoint at = window.frameGeometry().topLeft();
  const int x = std::clamp(at.x(), available.left(),
                           std::max(available.left(), available.right() + 1 - outer.width()));
  const int y = std::clamp(at.y(), available.top(),
                           std::max(available.top(), available.bottom() + 1 - outer.height()));
  window.resize(size);
  window.move(x, y);  // a window's position is its frame's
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
    if (waiting_ && (event->type() == QEvent::Show || event->type() == QEvent::Move ||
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
    new FirstRunFit(window);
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
