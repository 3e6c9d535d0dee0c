#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace server {

// The one thread that owns a store: the store is opened, used and closed by
// tasks that run here, one at a time, in the order they were posted, so each
// of its connections has this thread as its owner for its whole life (see
// OwnerThread). Callers on other threads post tasks and never touch the
// store themselves; the only call they make on it directly is the cancel of
// a running request.
class StoreThread {
 public:
  StoreThread();
  // Runs every task posted so far, then ends the thread.
  ~StoreThread();
  StoreThread(const StoreThread&) = delete;
  StoreThread& operator=(const StoreThread&) = delete;

  using Task = std::function<void()>;

  // Runs `task` there after every task posted before it; returns at once.
  // What the task throws is its own to catch: an escaping exception ends
  // the process, as it would on any thread.
  void Post(Task task);

  // Runs `call` there and waits for it; rethrows what it threw. While it
  // waits, the calling thread runs the jobs that `call` hands back with
  // OnCaller. Called on the store thread itself, runs `call` at once.
  void Run(const Task& call);

  // From a task that a caller waits for in Run: runs `job` on that caller's
  // thread (a dialog that asks the operator for a password), and returns
  // once it has run, rethrowing what it threw. Anywhere else it runs `job`
  // where it is.
  void OnCaller(const Task& job);

  bool IsCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;  // the thread: a task, or the end
  std::deque<Task> tasks_;
  bool ending_ = false;
  // The job a task handed back to the caller waiting in Run, while it waits.
  struct CallerJob;
  CallerJob* waiting_ = nullptr;
  std::thread thread_;
};

}  // namespace server
