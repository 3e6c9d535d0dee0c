#pragma once

#include <QString>
#include <memory>

class QSqlQueryModel;
class QTableView;

namespace bench {

// The usual Qt way to show a query: a QSqlQueryModel over the same store
// file and the same SQL, fetched to the last row, behind a QTableView.
class SqlModelPeer {
 public:
  SqlModelPeer(const QString& storePath, QString sql);
  ~SqlModelPeer();
  SqlModelPeer(const SqlModelPeer&) = delete;
  SqlModelPeer& operator=(const SqlModelPeer&) = delete;

  // Runs the query, fetches every row and paints the view; answers the rows.
  int Load();
  // Drops the rows the model holds.
  void Clear();

 private:
  QString connection_;
  QString sql_;
  std::unique_ptr<QSqlQueryModel> model_;
  std::unique_ptr<QTableView> view_;
};

}  // namespace bench
