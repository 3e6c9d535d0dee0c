#pragma once

#include <QTableWidget>

namespace workstation {

class ServerSession;

// The customer-information view: every field of the session's
// common-information record, kept up to date as the module sets them,
// each value whole in its row (wrapped to the view's width).
class CustomerInfoView : public QTableWidget {
  Q_OBJECT
 public:
  explicit CustomerInfoView(ServerSession& session, QWidget* parent = nullptr);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Refresh();
  ServerSession& session_;
};

}  // namespace workstation
