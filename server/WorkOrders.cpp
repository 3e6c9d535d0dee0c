/*
 * Writes a work order as one row plus one row per value, and reads all orders back by joining the
 * two tables. The position column keeps the values in their order.
 */
#include "server/WorkOrders.h"

#include <sqlite3.h>

#include "server/Statement.h"

namespace server {

void InsertWorkOrder(sqlite3* db, const WorkOrder& order) {
  // Covers both tables, so an order is not stored with only some of its values.
  Transaction transaction(db);
  Statement insert(db,
                   "INSERT INTO work_orders (staffno, callerno, message, created) "
                   "VALUES (:staffno, :callerno, :message, :created)");
  insert.Bind(":staffno", order.workerNo)
      .Bind(":callerno", order.callerNo)
      .Bind(":message", order.message)
      .Bind(":created", order.createdAt)
      .Run();
  // Must be read before the value rows go in, because each of those inserts changes the last
  // rowid.
  const std::int64_t orderId = sqlite3_last_insert_rowid(db);
  Statement insertValue(db,
                        "INSERT INTO work_order_values (order_id, position, value) "
                        "VALUES (:order, :position, :value)");
  for (std::size_t position = 0; position < order.values.size(); ++position) {
    insertValue.Bind(":order", orderId)
        .Bind(":position", static_cast<std::int64_t>(position))
        .Bind(":value", order.values[position])
        .Run();
    insertValue.Reset();
  }
  transaction.Commit();
}

std::vector<WorkOrder> LoadWorkOrders(sqlite3* db) {
  // The LEFT JOIN keeps orders without values; such an order gives one row whose value is null.
  Statement select(db,
                   "SELECT o.id, o.staffno, o.callerno, o.message, o.created, v.value "
                   "FROM work_orders o "
                   "LEFT JOIN work_order_values v ON v.order_id = o.id "
                   "ORDER BY o.id, v.position");
  std::vector<WorkOrder> orders;
  std::int64_t currentId = 0;
  while (select.Step()) {
    // A new order starts when the id changes, which works only because the rows are sorted by id.
    // The empty test covers the first row, whatever its id.
    if (orders.empty() || select.Integer(0) != currentId) {
      currentId = select.Integer(0);
      orders.push_back({select.Text(1), select.Text(2), select.Text(3), {}, select.Text(4)});
    }
    if (!select.IsNull(5)) orders.back().values.push_back(select.Text(5));
  }
  return orders;
}

}  // namespace server
