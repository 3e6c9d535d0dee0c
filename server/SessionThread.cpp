/*
 * Confines a store and the server built on it to one thread: construction, posted calls and
 * destruction are handed to that thread, while CancelRequest goes straight to the store.
 */
#include "server/SessionThread.h"

#include <utility>

namespace server {

SessionThread::SessionThread(const Opener& open, const std::optional<std::string>& workerNo) {
  thread_.Run([&] {
    try {
      store_ = open(thread_);
      server_ = std::make_unique<FeedbackServer>(*store_, workerNo);
    } catch (...) {
      // Done here, on the thread: after a throw the destructor does not run, and member cleanup
      // would close the store on the caller's thread.
      store_.reset();
      throw;
    }
  });
  workerNo_ = server_->WorkerNo();
}

SessionThread::~SessionThread() {
  thread_.Run([this] {
    // The server was built over *store_, so it goes first.
    server_.reset();
    store_.reset();
  });
}

void SessionThread::Run(const Call& call) {
  thread_.Run([this, &call] { call(*server_, *store_); });
}

void SessionThread::Post(Call call) {
  thread_.Post([this, call = std::move(call)] { call(*server_, *store_); });
}

void SessionThread::CancelRequest() { store_->CancelRequest(); }

}  // namespace server
