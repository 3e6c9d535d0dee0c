#pragma once

#include <QMainWindow>

#include "workstation/ModuleLoader.h"

class QAction;
class QDockWidget;
class QMdiArea;

namespace workstation {

class ServerSession;

// The workstation's main window: an MDI area that holds the module's
// windows, the "业务" menu and a toolbar that open 用户心语, docks with the
// customer-information and work-order views that the "视图" menu hides and
// shows, and the operator's worker number in the status bar, where what
// the store did by itself (a failover) is shown too.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  MainWindow(ModuleLoader& loader, ServerSession& session, QWidget* parent = nullptr);

  QMdiArea* MdiArea() const { return mdiArea_; }
  QAction* UserIdeaAction() const { return userIdeaAction_; }

  // Opens (or brings forward) the feedback window through the module with
  // the application's window handle. A failure is shown through the
  // application's error display and returned. Once the window is gone, the
  // server session forgets its list and freed memory goes back to the system.
  ShowResult OpenUserIdea();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QDockWidget* AddDock(const QString& title, const QString& name, QWidget* view,
                       Qt::DockWidgetArea area);

  // When the feedback window goes, its list's memory goes back to the system.
  void WatchFeedbackWindow(vcl::THandle window);

  ModuleLoader& loader_;
  ServerSession& session_;
  const QObject* watchedFrame_ = nullptr;  // the feedback window's frame; compared only
  QMdiArea* mdiArea_;
  QAction* userIdeaAction_;
};

}  // namespace workstation
