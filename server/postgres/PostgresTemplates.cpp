// The centre's reply templates: operators read them and keep their own
// through the store's functions; only the owner changes the shared ones.
#include "server/postgres/PostgresStore.h"

namespace server {

using postgres::Number;
using postgres::Result;

namespace {

// Columns are read by position, so a query passed here must select id, owner, title and body
// first, in that order. The owner may be NULL, as it is for shared templates; no rows give an
// empty vector.
std::vector<ReplyTemplate> ReadTemplates(const Result& rows) {
  std::vector<ReplyTemplate> templates;
  for (int i = 0; i < rows.Rows(); ++i) {
    templates.push_back(
        {rows.Int64(i, 0), rows.OptionalText(i, 1), rows.Text(i, 2), rows.Text(i, 3)});
  }
  return templates;
}

}  // namespace

// The query yields a fifth column, the worker's name, which ReadTemplates does not look at.
TemplateList PostgresStore::ReplyTemplates(std::string_view /*workerNo*/) {
  // The database answers for the login's worker.
  TemplateList list;
  const Result rows = connection_->Exec(
      "SELECT r_id, r_owner, r_title, r_body, r_staffname FROM useridea.my_reply_templates()");
  list.templates = ReadTemplates(rows);
  // The name travels only with a template row, so with no templates workerName keeps its initial
  // value.
  if (rows.Rows() > 0) list.workerName = rows.Text(0, 4);
  return list;
}

std::int64_t PostgresStore::AddOwnTemplate(std::string_view /*workerNo*/, std::string_view title,
                                           std::string_view text) {
  return connection_
      ->Exec("SELECT useridea.add_own_template($1, $2)", {std::string(title), std::string(text)})
      .Int64(0, 0);
}

bool PostgresStore::RemoveOwnTemplate(std::string_view /*workerNo*/, std::int64_t id) {
  // PostgreSQL's text form of a boolean is "t" or "f"; anything but "t" is reported as not
  // removed.
  return connection_->Exec("SELECT useridea.remove_own_template($1)", {Number(id)}).Text(0, 0) ==
         "t";
}

std::vector<ReplyTemplate> PostgresAdministration::SharedTemplates() {
  return ReadTemplates(
      connection_->Exec("SELECT id, staffno, title, body FROM useridea.reply_templates "
                        "WHERE staffno IS NULL ORDER BY id"));
}

std::int64_t PostgresAdministration::AddSharedTemplate(std::string_view title,
                                                       std::string_view text) {
  // The id is read before Commit, so an exception from the statement or the read leaves the
  // function with nothing committed.
  postgres::Transaction transaction(*connection_);
  const std::int64_t id =
      connection_
          ->Exec("INSERT INTO useridea.reply_templates (title, body) VALUES ($1, $2) RETURNING id",
                 {std::string(title), std::string(text)})
          .Int64(0, 0);
  transaction.Commit();
  return id;
}

bool PostgresAdministration::ChangeSharedTemplate(std::int64_t id, std::string_view title,
                                                  std::string_view text) {
  postgres::Transaction transaction(*connection_);
  // RETURNING yields one row per updated row, so the row count tells whether the id named a shared
  // template. An unknown id, or the id of an operator's own template, matches nothing and gives
  // false; saving the same title and body again still gives true.
  const bool changed = connection_
                           ->Exec(
                               "UPDATE useridea.reply_templates SET title = $1, body = $2 "
                               "WHERE id = $3 AND staffno IS NULL RETURNING id",
                               {std::string(title), std::string(text), Number(id)})
                           .Rows() > 0;
  transaction.Commit();
  return changed;
}

bool PostgresAdministration::RemoveSharedTemplate(std::int64_t id) {
  postgres::Transaction transaction(*connection_);
  // The staffno condition keeps operators' own templates out of reach even when their id is given;
  // the result is then false, as for an id already removed.
  const bool removed = connection_
                           ->Exec(
                               "DELETE FROM useridea.reply_templates "
                               "WHERE id = $1 AND staffno IS NULL RETURNING id",
                               {Number(id)})
                           .Rows() > 0;
  transaction.Commit();
  return removed;
}

}  // namespace server
