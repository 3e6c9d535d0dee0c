#pragma once

#include <string>
#include <vector>

#include "platform/data/Errors.h"
#include "platform/data/Variant.h"

namespace server {

class Store;

// A request the server refuses: wrong field count, a value of the wrong
// form, an unknown worker, a missing entry, an unknown flag.
class RequestError : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
};

struct WorkOrder {
  std::string workerNo;
  std::string callerNo;
  std::string message;
  std::vector<std::string> values;  // the array the work-order module was run with, as text
  std::string createdAt;            // "yyyy-MM-dd hh:mm:ss"
};

// Answers the named requests of the feedback module. Every request carries
// the worker number of the session that sends it; unknown workers are refused.
class FeedbackServer {
 public:
  explicit FeedbackServer(Store& store);

  vcl::Variant OpenByServerFlag(const std::string& workerNo, const std::string& serverFlag,
                                const std::string& parameters);
  void UpdateByServerFlag(const std::string& workerNo, const std::string& serverFlag,
                          const std::string& parameters);
  // The business-support request: an array whose element 3 is the profile packet.
  vcl::Variant SPShouLi(const std::string& workerNo, const std::string& system,
                        const std::string& requestCode, const std::string& parameters);

  bool IsKnownWorker(const std::string& workerNo) const;

  void RecordWorkOrder(const WorkOrder& order);
  std::vector<WorkOrder> WorkOrders() const;

 private:
  Store& store_;
};

}  // namespace server
