#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/Errors.h"
#include "platform/data/Variant.h"
#include "server/ListedVersions.h"
#include "server/store/Store.h"

namespace server {

// A request the server refuses: wrong field count, a value of the wrong
// form, a missing entry, an entry someone else changed, an unknown flag.
class RequestError : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
};

// The session cannot start: the worker or login is not one of the store's
// operators, or the worker named disagrees with the login.
class LoginError : public vcl::Exception {
 public:
  using vcl::Exception::Exception;
};

// One operator's session with the feedback server: answers the named
// requests of the feedback module over a store, and remembers the version of
// each entry it last listed, so that a reply or delete of an entry someone
// else changed since is refused by name instead of overwriting it.
class FeedbackServer {
 public:
  // On a store with logins the worker is the login's, and `workerNo`, when
  // given, must agree with it; otherwise `workerNo` (default "8001") must be
  // an operator of the store. Throws LoginError.
  FeedbackServer(Store& store, const std::optional<std::string>& workerNo);

  const std::string& WorkerNo() const { return workerNo_; }
  // How long after a delete its worker may undo it, on a store that keeps
  // no window of its own (default kDefaultUndoDeleteWindow).
  void SetUndoWindow(std::chrono::seconds window) { undoWindow_ = window; }

  vcl::Variant OpenByServerFlag(const std::string& serverFlag, const std::string& parameters);
  void UpdateByServerFlag(const std::string& serverFlag, const std::string& parameters);
  // The business-support request: an array whose element 3 is the profile packet.
  vcl::Variant SPShouLi(const std::string& system, const std::string& requestCode,
                        const std::string& parameters);

  // The operator's list is gone (its window closed): the versions it listed
  // are forgotten, and the store gives back what it held to read the list.
  void ForgetList();

  // See Store::CancelRequest: from another thread, while a request runs.
  void CancelRequest() { store_.CancelRequest(); }
  void ResumeRequests() { store_.ResumeRequests(); }
  // What the store did by itself for the last requests, as one line for
  // the operator (a failover to another server), once.
  std::optional<std::string> TakeNotice();
  // Changes other sessions make to the store, for the host to tell the
  // window (which then asks kChangesFlag what changed).
  std::unique_ptr<ChangeSignal> WatchChanges();

  // Records a work order of this session's worker.
  void RecordWorkOrder(WorkOrder order);
  // Records a work order filled in the work-order form, open, of this
  // session's worker; its id.
  std::int64_t FileWorkOrder(WorkOrder order);
  std::vector<WorkOrder> WorkOrders();

 private:
  Store& store_;
  std::string workerNo_;
  ListedVersions listed_;
  std::chrono::seconds undoWindow_ = kDefaultUndoDeleteWindow;
};

}  // namespace server
