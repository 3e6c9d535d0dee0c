#include "workstation/MainWindow.h"

#include <QAction>
#include <QDockWidget>
#include <QLabel>
#include <QMdiArea>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "platform/data/Errors.h"
#include "workstation/CustomerInfoView.h"
#include "workstation/ServerSession.h"
#include "workstation/WorkOrderView.h"

namespace workstation {

MainWindow::MainWindow(ModuleLoader& loader, ServerSession& session, server::FeedbackServer& server,
                       QWidget* parent)
    : QMainWindow(parent),
      loader_(loader),
      mdiArea_(new QMdiArea(this)),
      userIdeaAction_(new QAction(QStringLiteral("用户心语"), this)) {
  setObjectName(QStringLiteral("mainWindow"));
  setWindowTitle(QStringLiteral("客服工作台"));
  mdiArea_->setObjectName(QStringLiteral("mdiArea"));
  setCentralWidget(mdiArea_);

  userIdeaAction_->setObjectName(QStringLiteral("actionUserIdea"));
  userIdeaAction_->setStatusTip(QStringLiteral("打开用户心语"));
  connect(userIdeaAction_, &QAction::triggered, this, [this] { OpenUserIdea(); });
  menuBar()->addMenu(QStringLiteral("业务"))->addAction(userIdeaAction_);
  QToolBar* toolBar = addToolBar(QStringLiteral("业务"));
  toolBar->setObjectName(QStringLiteral("businessToolBar"));
  toolBar->addAction(userIdeaAction_);

  // The views stay narrow beside and low beneath the module's windows.
  QDockWidget* customerInfo =
      AddDock(QStringLiteral("客户信息"), QStringLiteral("customerInfoDock"),
              new CustomerInfoView(session), Qt::RightDockWidgetArea);
  QDockWidget* workOrders = AddDock(QStringLiteral("工单"), QStringLiteral("workOrderDock"),
                                    new WorkOrderView(session, server), Qt::BottomDockWidgetArea);
  resizeDocks({customerInfo}, {260}, Qt::Horizontal);
  resizeDocks({workOrders}, {150}, Qt::Vertical);

  auto* worker = new QLabel(QStringLiteral("工号：%1").arg(session.WorkerNo()));
  worker->setObjectName(QStringLiteral("workerLabel"));
  statusBar()->addPermanentWidget(worker);
}

QDockWidget* MainWindow::AddDock(const QString& title, const QString& name, QWidget* view,
                                 Qt::DockWidgetArea area) {
  auto* dock = new QDockWidget(title, this);
  dock->setObjectName(name);
  dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  dock->setWidget(view);
  addDockWidget(area, dock);
  return dock;
}

ShowResult MainWindow::OpenUserIdea() {
  ShowResult result = loader_.ShowUserIdea(vcl::Application()->Handle());
  if (!result.Ok()) {
    vcl::Application()->ShowException(vcl::Exception(result.error.toStdString()));
  }
  return result;
}

}  // namespace workstation
