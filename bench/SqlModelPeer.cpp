/*
 * Shows a query's rows in a visible QTableView through a QSqlQueryModel on a SQLite file. The
 * constructor opens one named connection, which Load and the destructor look up again by that
 * name.
 */
#include "bench/SqlModelPeer.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQueryModel>
#include <QTableView>
#include <stdexcept>
#include <utility>

namespace bench {

SqlModelPeer::SqlModelPeer(const QString& storePath, QString sql)
    : connection_(QStringLiteral("peer")),
      sql_(std::move(sql)),
      model_(std::make_unique<QSqlQueryModel>()),
      view_(std::make_unique<QTableView>()) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
  db.setDatabaseName(storePath);
  if (!db.open()) throw std::runtime_error(db.lastError().text().toStdString());
  view_->setModel(model_.get());
  view_->resize(1200, 600);
  view_->show();
  QApplication::processEvents();
}

SqlModelPeer::~SqlModelPeer() {
  // The view goes before the model it points to, and the model with its query before the
  // connection, since removeDatabase must not find a query still using it.
  view_.reset();
  model_.reset();
  QSqlDatabase::database(connection_).close();
  QSqlDatabase::removeDatabase(connection_);
}

int SqlModelPeer::Load() {
  model_->setQuery(sql_, QSqlDatabase::database(connection_));
  if (model_->lastError().isValid()) {
    throw std::runtime_error(model_->lastError().text().toStdString());
  }
  while (model_->canFetchMore()) model_->fetchMore();
  // Delivers the view's posted layout work, so that the synchronous repaint shows the fetched
  // rows.
  QApplication::sendPostedEvents();
  view_->repaint();
  return model_->rowCount();
}

void SqlModelPeer::Clear() {
  model_->clear();
  QApplication::sendPostedEvents();
}

}  // namespace bench
