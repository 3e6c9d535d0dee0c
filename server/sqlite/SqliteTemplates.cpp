// The embedded store's reply templates and the work orders filed through the
// work-order form.
#include <sqlite3.h>

#include "protocol/ReplyTemplates.h"
#include "server/ValueLimits.h"
#include "server/sqlite/SqliteStore.h"
#include "server/sqlite/Statement.h"

namespace server {

namespace {

// Reads columns by position, so each caller must select id, staffno, title, body in that order. A
// NULL staffno leaves owner empty, the sign of a shared template; no rows give an empty vector.
std::vector<ReplyTemplate> ReadTemplates(Statement& select) {
  std::vector<ReplyTemplate> templates;
  while (select.Step()) {
    ReplyTemplate t{select.Integer(0), std::nullopt, select.Text(2), select.Text(3)};
    if (!select.IsNull(1)) t.owner = select.Text(1);
    templates.push_back(std::move(t));
  }
  return templates;
}

}  // namespace

// The order and its values go in as one transaction: an exception from any step,
// InsertWorkOrderValues included, leaves through the destructor's rollback, so no order is kept
// without its values.
std::int64_t SqliteStore::FileWorkOrder(const WorkOrder& order) {
  Transaction transaction(db_);
  Statement insert(db_,
                   "INSERT INTO work_orders (staffno, callerno, message, created, category, "
                   "urgency, description, state) VALUES (:staffno, :callerno, :message, "
                   ":created, :category, :urgency, :description, :state)");
  insert.Bind(":staffno", order.workerNo)
      .Bind(":callerno", order.callerNo)
      .Bind(":message", order.message)
      .Bind(":created", order.createdAt)
      .Bind(":category", order.category)
      .Bind(":urgency", order.urgency)
      .Bind(":description", order.description)
      .Bind(":state", order.state)
      .Run();
  // Taken before the values are inserted, because the connection remembers only its latest rowid
  // and a further insert can replace it.
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  InsertWorkOrderValues(id, order.values);
  transaction.Commit();
  return id;
}

TemplateList SqliteStore::ReplyTemplates(std::string_view workerNo) {
  TemplateList list;
  Statement name(db_, "SELECT name FROM operators WHERE staffno = :staffno");
  name.Bind(":staffno", workerNo);
  // A worker number without an operators row is no error: workerName keeps its default and the
  // templates are still read.
  if (name.Step()) list.workerName = name.Text(0);
  // "staffno IS NOT NULL" is 0 for shared rows and 1 for own ones, so shared templates come first.
  // Own ids 3 and 5 with shared id 7 are listed as 7, 3, 5.
  Statement select(db_,
                   "SELECT id, staffno, title, body FROM reply_templates "
                   "WHERE staffno IS NULL OR staffno = :staffno "
                   "ORDER BY staffno IS NOT NULL, id");
  select.Bind(":staffno", workerNo);
  list.templates = ReadTemplates(select);
  return list;
}

// Counted in the insert's transaction, which holds the file's write lock
// from its start: two seats saving at once cannot both pass the limit.
std::int64_t SqliteStore::AddOwnTemplate(std::string_view workerNo, std::string_view title,
                                         std::string_view text) {
  Transaction transaction(db_);
  Statement count(db_, "SELECT count(*) FROM reply_templates WHERE staffno = :staffno");
  // count(*) gives one row even when nothing matches, so the result of Step needs no test.
  count.Bind(":staffno", workerNo).Step();
  const auto kept = static_cast<std::size_t>(count.Integer(0));
  // Throwing here rolls back and frees the write lock. With one fewer than the limit kept, the
  // insert still goes ahead and reaches it exactly.
  if (kept >= protocol::kMaxOwnTemplates) throw StoreError(OwnTemplatesFull(kept));
  Statement insert(db_,
                   "INSERT INTO reply_templates (staffno, title, body) "
                   "VALUES (:staffno, :title, :body)");
  insert.Bind(":staffno", workerNo).Bind(":title", title).Bind(":body", text).Run();
  const std::int64_t id = sqlite3_last_insert_rowid(db_);
  transaction.Commit();
  return id;
}

// The owner is part of the condition: another worker's id, an unknown id or a shared template,
// whose NULL staffno equals nothing, deletes no row and returns false.
bool SqliteStore::RemoveOwnTemplate(std::string_view workerNo, std::int64_t id) {
  Statement remove(db_, "DELETE FROM reply_templates WHERE id = :id AND staffno = :staffno");
  remove.Bind(":id", id).Bind(":staffno", workerNo).Run();
  return sqlite3_changes(db_) > 0;
}

std::vector<ReplyTemplate> SqliteStore::SharedTemplates() {
  Statement select(db_,
                   "SELECT id, staffno, title, body FROM reply_templates "
                   "WHERE staffno IS NULL ORDER BY id");
  return ReadTemplates(select);
}

std::int64_t SqliteStore::AddSharedTemplate(std::string_view title, std::string_view text) {
  Statement insert(db_, "INSERT INTO reply_templates (title, body) VALUES (:title, :body)");
  insert.Bind(":title", title).Bind(":body", text).Run();
  return sqlite3_last_insert_rowid(db_);
}

// SQLite counts matched rows, so saving an unchanged title and body still returns true; the id of
// a worker's own template returns false.
bool SqliteStore::ChangeSharedTemplate(std::int64_t id, std::string_view title,
                                       std::string_view text) {
  Statement update(db_,
                   "UPDATE reply_templates SET title = :title, body = :body "
                   "WHERE id = :id AND staffno IS NULL");
  update.Bind(":title", title).Bind(":body", text).Bind(":id", id).Run();
  return sqlite3_changes(db_) > 0;
}

bool SqliteStore::RemoveSharedTemplate(std::int64_t id) {
  Statement remove(db_, "DELETE FROM reply_templates WHERE id = :id AND staffno IS NULL");
  remove.Bind(":id", id).Run();
  return sqlite3_changes(db_) > 0;
}

}  // namespace server
