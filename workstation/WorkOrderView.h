#pragma once

#include <QTableWidget>

namespace server {
class FeedbackServer;
}

namespace workstation {

class ServerSession;

// The work-order view: the work orders in the store, newest last, read
// again whenever the session records one. Each value the work-order module
// was run with has a column of its own.
class WorkOrderView : public QTableWidget {
  Q_OBJECT
 public:
  WorkOrderView(ServerSession& session, server::FeedbackServer& server, QWidget* parent = nullptr);

 private:
  void Refresh();
  server::FeedbackServer& server_;
};

}  // namespace workstation
