#include "workstation/GuiMailbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace workstation {

GuiMailbox::GuiMailbox(QObject* parent)
    : QObject(parent), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (wake_ < 0) throw std::runtime_error("eventfd failed");
  notifier_ = new QSocketNotifier(wake_, QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &GuiMailbox::RunPosted);
}

GuiMailbox::~GuiMailbox() {
  delete notifier_;
  ::close(wake_);
}

void GuiMailbox::Post(std::function<void()> call) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(call));
  }
  const std::uint64_t one = 1;
  // A full counter (never, in practice) still leaves the notifier readable.
  [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
}

// Each call runs with the mutex let go: a call may post again, or turn an
// event loop in which this runs once more.
void GuiMailbox::RunPosted() {
  std::uint64_t count = 0;
  [[maybe_unused]] const ssize_t read = ::read(wake_, &count, sizeof count);
  for (;;) {
    std::function<void()> call;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (calls_.empty()) return;
      call = std::move(calls_.front());
      calls_.pop_front();
    }
    call();
  }
}

}  // namespace workstation
