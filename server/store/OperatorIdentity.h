#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// Who the session's operator is: the store's login, or a worker the host
// names, who must be one of the store's operators.
class OperatorIdentity {
 public:
  // The worker number the store's login stands for, when the store has
  // logins of its own; otherwise empty, and the host names the worker.
  virtual std::optional<std::string> LoginWorker() = 0;
  virtual bool IsKnownOperator(std::string_view workerNo) = 0;

 protected:
  ~OperatorIdentity() = default;
};

}  // namespace server
