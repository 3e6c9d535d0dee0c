#pragma once

#include <QTableWidget>

namespace workstation {

class ServerSession;

// The work-order view: the operator's work orders in the store, newest
// last and current, read again whenever the session records one: number,
// time, subscriber, what the form said and the state in words; the values
// the work-order module was run with are in each row's tooltip.
class WorkOrderView : public QTableWidget {
  Q_OBJECT
 public:
  explicit WorkOrderView(ServerSession& session, QWidget* parent = nullptr);

 private:
  void Refresh();
  ServerSession& session_;
};

}  // namespace workstation
