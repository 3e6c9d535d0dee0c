#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

class QSocketNotifier;

namespace workstation {

// Calls that another thread (the store's) hands to the GUI thread: kept
// under a mutex and run on the GUI thread, in the order they came, woken by
// an eventfd that a socket notifier watches, so they run in any event loop
// that turns, a request's nested one and a modal dialog's included.
// Everything a call carries goes across through the mutex, where the
// thread sanitizer sees it too, rather than through Qt's own event queue,
// whose locking it cannot see in a Qt built without it.
class GuiMailbox : public QObject {
  Q_OBJECT
 public:
  explicit GuiMailbox(QObject* parent = nullptr);
  // Calls not run by then are dropped; nothing may post once it goes.
  ~GuiMailbox() override;
  GuiMailbox(const GuiMailbox&) = delete;
  GuiMailbox& operator=(const GuiMailbox&) = delete;

  // From any thread.
  void Post(std::function<void()> call);

 private:
  void RunPosted();

  std::mutex mutex_;
  std::deque<std::function<void()>> calls_;
  int wake_ = -1;  // the eventfd
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace workstation
