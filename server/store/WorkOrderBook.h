#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace server {

// The states of a work order, as the store keeps them.
inline constexpr std::string_view kWorkOrderOpen = "open";
inline constexpr std::string_view kWorkOrderInProgress = "in_progress";
inline constexpr std::string_view kWorkOrderClosed = "closed";

struct WorkOrder {
  std::string workerNo;
  std::string callerNo;
  std::string message;
  std::vector<std::string> values;  // the array the work-order module was run with, as text
  std::string createdAt;            // "yyyy-MM-dd hh:mm:ss"
  // What the operator filled in the work-order form; empty for an order
  // recorded without it (as every order was before the form).
  std::string category{}, urgency{}, description{};
  std::string state = std::string(kWorkOrderOpen);  // one of the kWorkOrder… states
  std::int64_t id = 0;                              // the store's, when read back
};

// The work orders the operators record.
class WorkOrderBook {
 public:
  virtual void RecordWorkOrder(const WorkOrder& order) = 0;
  // Records a work order filled in the work-order form, with its category,
  // urgency, description and state; its id.
  virtual std::int64_t FileWorkOrder(const WorkOrder& order) = 0;
  // The work orders of `workerNo`, oldest first.
  virtual std::vector<WorkOrder> WorkOrders(std::string_view workerNo) = 0;

 protected:
  ~WorkOrderBook() = default;
};

}  // namespace server
