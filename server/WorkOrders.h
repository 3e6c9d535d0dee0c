#pragma once

#include <vector>

#include "server/FeedbackServer.h"

struct sqlite3;

namespace server {

void InsertWorkOrder(sqlite3* db, const WorkOrder& order);
// Every recorded work order, oldest first, with its values in their order.
std::vector<WorkOrder> LoadWorkOrders(sqlite3* db);

}  // namespace server
