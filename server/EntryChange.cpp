/*
 * Turns an UPDATE or DELETE that touched no row into a RequestError naming the id.
 */
#include "server/EntryChange.h"

#include <string>

#include "server/FeedbackServer.h"
#include "server/Statement.h"

namespace server {

void RequireEntryChanged(sqlite3* db, std::int64_t id) {
  if (ChangedRows(db) == 0) {
    throw RequestError("用户心语记录 " + std::to_string(id) + " 不存在");
  }
}

}  // namespace server
