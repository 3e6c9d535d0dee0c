#include "workstation/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QToolBar>

#include "platform/data/Errors.h"
#include "platform/ui/Handles.h"
#include "workstation/CustomerInfoView.h"
#include "workstation/FreedMemory.h"
#include "workstation/ServerSession.h"
#include "workstation/WorkOrderView.h"

namespace workstation {

namespace {

constexpr int kCustomerInfoWidth = 220;
constexpr int kWorkOrderHeight = 96;

// Gives each MDI child the application's icon: a child without one of its
// own shows the style's stand-in (Qt's logo) in its system menu, which sits
// in the menu bar's corner while the child is maximized.
class SubWindowIcons : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::ChildPolished) {
      auto* child = qobject_cast<QMdiSubWindow*>(static_cast<QChildEvent*>(event)->child());
      if (child != nullptr &&
          child->windowIcon().cacheKey() != QApplication::windowIcon().cacheKey()) {
        child->setWindowIcon(QApplication::windowIcon());
      }
    }
    return false;
  }
};

void BringForward(QDockWidget& dock) {
  dock.show();
  dock.raise();
}

// Scrolls `area` by the least that brings `rect` (in its viewport's
// coordinates) into sight; a rect larger than the viewport shows its start.
void ScrollIntoSight(QAbstractScrollArea& area, const QRect& rect) {
  const QRect viewport = area.viewport()->rect();
  const auto shift = [](int start, int end, int viewStart, int viewEnd) {
    if (start < viewStart || end - start > viewEnd - viewStart) return start - viewStart;
    if (end > viewEnd) return end - viewEnd;
    return 0;
  };
  QScrollBar* across = area.horizontalScrollBar();
  QScrollBar* down = area.verticalScrollBar();
  across->setValue(across->value() +
                   shift(rect.left(), rect.right(), viewport.left(), viewport.right()));
  down->setValue(down->value() +
                 shift(rect.top(), rect.bottom(), viewport.top(), viewport.bottom()));
}

// Keeps the focused control in sight in every scrolling area of the main
// window that holds it: the MDI area, which scrolls to a module's window it
// cannot hold, and any scroll area of a dock. The keyboard would otherwise
// move the focus to a control the operator cannot see.
class FocusInSight : public QObject {
 public:
  explicit FocusInSight(QMainWindow& window) : QObject(&window), window_(window) {
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { Follow(now); });
  }

 private:
  void Follow(QWidget* focused) {
    if (focused == nullptr || focused->window() != &window_) return;
    // Innermost first, so that an outer area scrolls to the part an inner one shows.
    for (QWidget* holder = focused->parentWidget(); holder != nullptr;
         holder = holder->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(holder)) {
        scroll->ensureWidgetVisible(focused);
      } else if (auto* mdi = qobject_cast<QMdiArea*>(holder)) {
        const QWidget* viewport = mdi->viewport();
        ScrollIntoSight(*mdi, QRect(focused->mapTo(viewport, QPoint(0, 0)), focused->size()));
      }
    }
  }

  QMainWindow& window_;
};

}  // namespace

MainWindow::MainWindow(ModuleLoader& loader, ServerSession& session, QWidget* parent)
    : QMainWindow(parent),
      loader_(loader),
      session_(session),
      mdiArea_(new QMdiArea(this)),
      userIdeaAction_(new QAction(QStringLiteral("用户心语"), this)) {
  setObjectName(QStringLiteral("mainWindow"));
  // No title of its own: Qt shows the application's display name,
  // 客服工作台, and with a maximized module window that window's title
  // before it ("用户心语 — 客服工作台"). A title here would be shown
  // twice, once by the MDI area and once by Qt.
  setWindowTitle(QString());
  mdiArea_->setObjectName(QStringLiteral("mdiArea"));
  mdiArea_->viewport()->installEventFilter(new SubWindowIcons(this));
  // A module's window that cannot shrink to the area (800 by 600 with the
  // docks open) is scrolled to instead of cut off.
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea_);
  new FocusInSight(*this);

  userIdeaAction_->setObjectName(QStringLiteral("actionUserIdea"));
  userIdeaAction_->setStatusTip(QStringLiteral("打开用户心语"));
  // F2: one key, beside F1 (the module's keys); the module's windows use
  // F4 (a date's calendar) and F5 (the list again), and no line edit, list
  // or date box of theirs takes F2.
  userIdeaAction_->setShortcut(QKeySequence(Qt::Key_F2));
  connect(userIdeaAction_, &QAction::triggered, this, [this] { OpenUserIdea(); });
  // Alt+B and Alt+V: no button, label or menu of the module's windows uses
  // B or V (they take Q, R, A, D, F, I, G, H, U).
  QMenu* business = menuBar()->addMenu(QStringLiteral("业务(&B)"));
  business->setObjectName(QStringLiteral("businessMenu"));
  business->addAction(userIdeaAction_);
  QToolBar* toolBar = addToolBar(QStringLiteral("业务"));
  toolBar->setObjectName(QStringLiteral("businessToolBar"));
  toolBar->addAction(userIdeaAction_);

  // The views stay narrow beside and low beneath the module's windows, so
  // that on a 1024 by 768 screen the feedback list keeps every column and
  // ten rows in sight (the work orders: their titles and two rows).
  QDockWidget* customerInfo =
      AddDock(QStringLiteral("客户信息"), QStringLiteral("customerInfoDock"),
              new CustomerInfoView(session), Qt::RightDockWidgetArea);
  QDockWidget* workOrders = AddDock(QStringLiteral("工单"), QStringLiteral("workOrderDock"),
                                    new WorkOrderView(session), Qt::BottomDockWidgetArea);
  resizeDocks({customerInfo}, {kCustomerInfoWidth}, Qt::Horizontal);
  resizeDocks({workOrders}, {kWorkOrderHeight}, Qt::Vertical);
  // A hand-off from the module always shows what it did: the view it went
  // to comes into sight, hidden or behind another dock as it may be.
  connect(&session, &ServerSession::workOrderRecorded, workOrders,
          [workOrders] { BringForward(*workOrders); });
  // What a run of the work-order module did, saved or cancelled, is said in
  // the status bar, which is there whatever the docks.
  connect(&session, &ServerSession::workOrderHandled, this,
          [this](const QString& outcome) { statusBar()->showMessage(outcome); });
  connect(&session, &ServerSession::commonInfoChanged, customerInfo, [customerInfo, &session] {
    if (!session.CommonInformation().Fields().isEmpty()) BringForward(*customerInfo);
  });

  QMenu* view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
  view->setObjectName(QStringLiteral("viewMenu"));
  view->addAction(customerInfo->toggleViewAction());
  view->addAction(workOrders->toggleViewAction());
  view->addSeparator();
  toolBar->toggleViewAction()->setText(QStringLiteral("工具栏"));
  view->addAction(toolBar->toggleViewAction());

  auto* worker = new QLabel(QStringLiteral("工号：%1").arg(session.WorkerNo()));
  worker->setObjectName(QStringLiteral("workerLabel"));
  statusBar()->addPermanentWidget(worker);
  // Until the next such line; the operator's work goes on meanwhile.
  connect(&session, &ServerSession::storeNotice, this,
          [this](const QString& line) { statusBar()->showMessage(line); });
}

QDockWidget* MainWindow::AddDock(const QString& title, const QString& name, QWidget* view,
                                 Qt::DockWidgetArea area) {
  auto* dock = new QDockWidget(title, this);
  dock->setObjectName(name);
  dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                    QDockWidget::DockWidgetFloatable);
  dock->setWidget(view);
  addDockWidget(area, dock);
  return dock;
}

ShowResult MainWindow::OpenUserIdea() {
  ShowResult result = loader_.ShowUserIdea(vcl::Application()->Handle());
  if (!result.Ok()) {
    vcl::Application()->ShowException(vcl::Exception(result.error.toStdString()));
  } else {
    WatchFeedbackWindow(result.window);
  }
  return result;
}

void MainWindow::WatchFeedbackWindow(vcl::THandle window) {
  QWidget* form = vcl::FindControl(window);
  QWidget* frame = form != nullptr ? form->parentWidget() : nullptr;
  if (frame == nullptr || frame->parentWidget() == nullptr || frame == watchedFrame_) return;
  // The frame leaves its parent last, once the form and all it held are deleted.
  watchedFrame_ = frame;
  frame->parentWidget()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ChildRemoved && watchedFrame_ != nullptr &&
      static_cast<QChildEvent*>(event)->child() == watchedFrame_) {
    watchedFrame_ = nullptr;
    watched->removeEventFilter(this);
    session_.ForgetList();
    ReturnFreedMemory();
  }
  return QMainWindow::eventFilter(watched, event);
}

}  // namespace workstation
