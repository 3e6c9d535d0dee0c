/*
 * Starts the workstation program as a child process in a throwaway folder and waits until its
 * login shows up as listening in the database. The folder holds the password file, the child's
 * home and settings, and its output log. End() stops the child, waits for it and removes the
 * folder; the constructor calls it on failures from the spawn onwards, and the destructor calls it
 * at the end. A process id of -1 means that there is no child left to signal.
 */
#include "bench/centre/WindowProcess.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "bench/centre/ProcessStat.h"

extern char** environ;

namespace centre_bench {

namespace {

using Clock = std::chrono::steady_clock;

// A field of a password file line, its ':' and '\' escaped.
std::string PassFileField(const std::string& text) {
  // A name a:b\c becomes a\:b\\c, so a colon in it does not end the field.
  std::string field;
  for (const char c : text) {
    if (c == ':' || c == '\\') field += '\\';
    field += c;
  }
  return field;
}

// Whether the login has a session listening on the store's channel.
bool Listens(const std::string& observerConninfo, const std::string& login) {
  // Each call opens a connection of its own. A failed connection or query reads as false, so the
  // caller's loop simply tries again.
  pg_conn* conn = PQconnectdb(observerConninfo.c_str());
  bool listens = false;
  if (PQstatus(conn) == CONNECTION_OK) {
    const char* values[] = {login.c_str()};
    PGresult* result = PQexecParams(conn,
                                    "SELECT count(*) FROM pg_stat_activity "
                                    "WHERE usename = $1 AND query = 'LISTEN useridea_changes'",
                                    1, nullptr, values, nullptr, nullptr, 0);
    listens = PQresultStatus(result) == PGRES_TUPLES_OK && std::atoi(PQgetvalue(result, 0, 0)) > 0;
    PQclear(result);
  }
  PQfinish(conn);
  return listens;
}

}  // namespace

WindowProcess::WindowProcess(const std::string& binary, const std::string& target,
                             const std::string& login, const std::string& password,
                             const std::string& observerConninfo) {
  std::string pattern = "/tmp/useridea-centrebench-window-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a window folder");
  dir_ = pattern;
  const std::string passFile = dir_ + "/pgpass";
  {
    // libpq ignores a password file that group or others can read, hence mode 0600.
    const int fd = open(passFile.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) throw std::runtime_error("cannot write the window's password file");
    const std::string line = "*:*:*:" + PassFileField(login) + ":" + PassFileField(password) + "\n";
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    close(fd);
    if (!written) throw std::runtime_error("cannot write the window's password file");
  }
  for (const char* folder : {"/config", "/data", "/cache", "/run"}) {
    mkdir((dir_ + folder).c_str(), 0700);
  }

  // Its environment: this one's, but for what places the workstation.
  const std::vector<std::string> own = {"QT_QPA_PLATFORM=offscreen",
                                        "HOME=" + dir_,
                                        "XDG_CONFIG_HOME=" + dir_ + "/config",
                                        "XDG_DATA_HOME=" + dir_ + "/data",
                                        "XDG_CACHE_HOME=" + dir_ + "/cache",
                                        "XDG_RUNTIME_DIR=" + dir_ + "/run",
                                        "PGPASSFILE=" + passFile};
  std::vector<std::string> environment = own;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view e = *entry;
    const std::string_view name = e.substr(0, e.find('='));
    // PGPASSWORD would take precedence over the password file, so it is not passed on.
    bool replaced = name == "PGPASSWORD" || name == "DISPLAY" || name == "WAYLAND_DISPLAY";
    // The = keeps a short name from matching a longer one: XDG_DATA is not dropped because of
    // XDG_DATA_HOME.
    for (const std::string& o : own) replaced = replaced || o.starts_with(std::string(name) + "=");
    if (!replaced) environment.emplace_back(e);
  }
  std::vector<char*> envp;
  // The pointers go into the strings, so environment must not grow after this.
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arguments = {binary, "--database", target, "--open-user-idea"};
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::string log = dir_ + "/output.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Comes after the opening of the log, as the actions run in order and this one copies the new
  // stdout.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int spawned =
      posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    // The destructor does not run when the constructor throws, so End() is called here; with -1 it
    // only removes the folder.
    pid_ = -1;
    End();
    throw std::runtime_error("cannot start " + binary + ": " + std::strerror(spawned));
  }

  const auto deadline = Clock::now() + std::chrono::minutes(1);
  while (!Listens(observerConninfo, login)) {
    int status = 0;
    const bool gone = waitpid(pid_, &status, WNOHANG) == pid_;
    if (gone || Clock::now() > deadline) {
      // waitpid has already collected the child and its id may be reused, so End() must not signal
      // it.
      if (gone) pid_ = -1;
      // Read before End() removes the log.
      const std::string output = OutputTail();
      End();
      throw std::runtime_error(std::string("the workstation ") +
                               (gone ? "stopped" : "did not open its list within a minute") +
                               "; it wrote:\n" + output);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

WindowProcess::~WindowProcess() { End(); }

void WindowProcess::End() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    // Zero means still running. A child that outlasts SIGTERM by five seconds is killed, and the
    // last waitpid collects it so that no zombie stays.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (Clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

std::optional<double> WindowProcess::CpuSeconds() const {
  if (pid_ <= 0) return std::nullopt;
  const std::vector<std::string> fields = ProcessStatFields(pid_);
  // Index 12 is the highest one read. 250 user and 50 system ticks at 100 a second would give 3.0
  // s.
  if (fields.size() < 13) return std::nullopt;
  return TicksToSeconds(std::stod(fields[11]) + std::stod(fields[12]));
}

std::string WindowProcess::OutputTail() const {
  std::ifstream log(dir_ + "/output.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  std::ostringstream tail;
  // Of 50 lines the last 20 are kept, from index 30; a log that cannot be opened gives empty text.
  const std::size_t from = lines.size() > 20 ? lines.size() - 20 : 0;
  for (std::size_t i = from; i < lines.size(); ++i) tail << "  " << lines[i] << "\n";
  return tail.str();
}

}  // namespace centre_bench
