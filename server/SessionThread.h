#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/FeedbackServer.h"
#include "server/store/Store.h"
#include "server/store/StoreThread.h"

namespace server {

// One operator's feedback server and the store under it, on a thread of
// their own (StoreThread): the store is opened there, every request of the
// server runs there, and both are closed there. What a window needs of them
// it posts there; the one call made from elsewhere is CancelRequest.
class SessionThread {
 public:
  // Opens the store on the thread with `open` (given the thread, to ask the
  // caller for a password through StoreThread::OnCaller) and starts the
  // session of `workerNo` over it (see FeedbackServer). Throws what either
  // threw, with nothing left open.
  using Opener = std::function<std::unique_ptr<Store>(StoreThread& thread)>;
  SessionThread(const Opener& open, const std::optional<std::string>& workerNo);
  ~SessionThread();
  SessionThread(const SessionThread&) = delete;
  SessionThread& operator=(const SessionThread&) = delete;

  // The session's worker, fixed when it started.
  const std::string& WorkerNo() const { return workerNo_; }
  StoreThread& Thread() { return thread_; }

  // Runs `call` on the thread with the server and its store, and waits.
  using Call = std::function<void(FeedbackServer& server, Store& store)>;
  void Run(const Call& call);
  // The same without waiting.
  void Post(Call call);

  // From any thread: see Store::CancelRequest.
  void CancelRequest();

 private:
  // Declared first, so that it ends last: the store and the server go on it.
  StoreThread thread_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<FeedbackServer> server_;
  std::string workerNo_;
};

}  // namespace server
