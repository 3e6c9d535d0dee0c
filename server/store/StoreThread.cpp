#include "server/store/StoreThread.h"

#include <exception>
#include <utility>

namespace server {

// A caller waiting in Run, and the job the call may hand back to it.
struct StoreThread::CallerJob {
  std::condition_variable changed;  // the call ended, or a job came or went
  bool done = false;
  std::exception_ptr error;
  const Task* job = nullptr;  // a job for the caller to run, until it ran
  std::exception_ptr jobError;
};

StoreThread::StoreThread() : thread_([this] { Loop(); }) {}

StoreThread::~StoreThread() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void StoreThread::Post(Task task) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void StoreThread::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // ending, and nothing left to run
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what it held goes here, on the owner thread
    lock.lock();
  }
}

void StoreThread::Run(const Task& call) {
  if (IsCurrent()) {
    call();
    return;
  }
  CallerJob waiter;
  Post([this, &call, &waiter] {
    std::exception_ptr error;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waiting_ = &waiter;
    }
    try {
      call();
    } catch (...) {
      error = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_ = nullptr;
    waiter.error = error;
    waiter.done = true;
    waiter.changed.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    waiter.changed.wait(lock, [&waiter] { return waiter.done || waiter.job != nullptr; });
    if (waiter.done) break;
    const Task* job = waiter.job;
    lock.unlock();
    std::exception_ptr jobError;
    try {
      (*job)();
    } catch (...) {
      jobError = std::current_exception();
    }
    lock.lock();
    waiter.jobError = jobError;
    waiter.job = nullptr;
    waiter.changed.notify_all();
  }
  if (waiter.error) std::rethrow_exception(waiter.error);
}

void StoreThread::OnCaller(const Task& job) {
  std::unique_lock<std::mutex> lock(mutex_);
  CallerJob* waiter = IsCurrent() ? waiting_ : nullptr;
  if (waiter == nullptr) {
    lock.unlock();
    job();
    return;
  }
  waiter->job = &job;
  waiter->changed.notify_all();
  waiter->changed.wait(lock, [waiter] { return waiter->job == nullptr; });
  if (std::exception_ptr error = std::exchange(waiter->jobError, nullptr)) {
    std::rethrow_exception(error);
  }
}

}  // namespace server
