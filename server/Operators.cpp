/*
 * Looks a worker number up in the operators table and turns a missing row into a RequestError that
 * names the number.
 */
#include "server/Operators.h"

#include <string>

#include "server/FeedbackServer.h"
#include "server/Statement.h"

namespace server {

bool IsKnownOperator(sqlite3* db, std::string_view workerNo) {
  Statement find(db, "SELECT 1 FROM operators WHERE staffno = :staffno");
  return find.Bind(":staffno", workerNo).Step();
}

void RequireKnownOperator(sqlite3* db, std::string_view workerNo) {
  if (!IsKnownOperator(db, workerNo)) {
    throw RequestError("工号 " + std::string(workerNo) + " 无权访问");
  }
}

}  // namespace server
