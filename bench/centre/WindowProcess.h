#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace centre_bench {

// A workstation of the build, started as one more operator: offscreen, with
// the 用户心语 window opened at start (--open-user-idea) and its live list
// listening. The login's password goes in a password file of its own
// (PGPASSFILE, mode 0600), never on the command line; its home and Qt's
// folders are a directory of its own under /tmp, removed with it.
class WindowProcess {
 public:
  // `target`: the store's key=value target naming the login, without a
  // password. Returns once the window's list listens (seen by
  // `observerConninfo`, a superuser's, in pg_stat_activity); throws
  // std::runtime_error, with the end of the workstation's output, when it
  // stops or does not get there within a minute.
  WindowProcess(const std::string& binary, const std::string& target, const std::string& login,
                const std::string& password, const std::string& observerConninfo);
  ~WindowProcess();  // ends the workstation (SIGTERM, then SIGKILL) and removes its directory
  WindowProcess(const WindowProcess&) = delete;
  WindowProcess& operator=(const WindowProcess&) = delete;

  pid_t Pid() const { return pid_; }
  // The workstation's user and system CPU so far, all its threads; nothing
  // once it is gone.
  std::optional<double> CpuSeconds() const;
  // The last lines the workstation wrote on its standard output and error.
  std::string OutputTail() const;

 private:
  void End();

  std::string dir_;
  pid_t pid_ = -1;
};

}  // namespace centre_bench
