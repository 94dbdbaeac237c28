/*
 * Runs a sway process for one test and cleans up after it. Start picks the account, makes a fresh
 * folder under /tmp, writes the config there, forks sway with that folder as its runtime directory
 * and polls until a socket appears in it. A positive pid_ means there is a child still to be
 * reaped, and dir_ holds config, log and socket together. Call Start once per object, because both
 * fields describe a single session; the destructor ends the process before it deletes the folder.
 */
#include "tests/platform/wayland/sway_session.h"


#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace vellum::testing {

namespace {

constexpr const char* kSway = "/usr/bin/sway";
constexpr const char* kUser = "vellum-sway";

// True only if the program started and exited with 0. argv[0] must be a full path, as posix_spawn
// does not search PATH.
bool RunQuiet(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return false;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The unprivileged account sway runs under when the tests run as root.
bool CompositorUser(uid_t* uid, gid_t* gid, std::string* error) {
  // Only root can switch accounts, so for anyone else sway runs as the caller.
  if (getuid() != 0) {
    *uid = getuid();
    *gid = getgid();
    return true;
  }
  passwd* pw = getpwnam(kUser);
  if (pw == nullptr) {
    // Another test may create it at the same moment: look again either way.
    RunQuiet({"/usr/sbin/useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kUser});
    pw = getpwnam(kUser);
  }
  if (pw == nullptr) {
    *error = std::string("cannot create the user ") + kUser + " for sway";
    return false;
  }
  *uid = pw->pw_uid;
  *gid = pw->pw_gid;
  return true;
}

}  // namespace

bool SwayInstalled() { return access(kSway, X_OK) == 0; }


SwaySession::~SwaySession() {
  Stop();
  if (!dir_.empty()) {
    // The overload with an error code does not throw, which would end the program inside a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

void SwaySession::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int st = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // waitpid gives 0 while the child still runs. After 3 seconds SIGKILL follows, and the
    // blocking wait then reaps the child.
    while (waitpid(pid_, &st, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &st, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Makes a second Stop, such as the destructor's, do nothing.
    pid_ = -1;
  }
}

std::string SwaySession::Log() const {
  std::ifstream in(dir_ + "/sway.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool SwaySession::Start(std::string* error) {
  if (!SwayInstalled()) {
    *error = "sway is not installed";
    return false;
  }
  uid_t uid = 0;
  gid_t gid = 0;
  if (!CompositorUser(&uid, &gid, error)) return false;
  char tmpl[] = "/tmp/vellum-sway-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    *error = "mkdtemp failed";
    return false;
  }
  // Stored before the steps that can fail, so the destructor removes the folder after a failed
  // start too.
  dir_ = tmpl;
  const std::string config = dir_ + "/config";
  {
    std::ofstream c(config);
    c << "xwayland disable\n";
  }
  if (chown(dir_.c_str(), uid, gid) != 0 || chmod(dir_.c_str(), 0700) != 0 || chown(config.c_str(), uid, gid) != 0) {
    *error = "cannot hand the runtime folder to the compositor's user";
    return false;
  }
  const std::string log = dir_ + "/sway.log";
  pid_ = fork();
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    if (getuid() == 0) {
      // The user id goes last: once it is given up, the process may no longer change its groups.
      if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0) _exit(126);
    }
    int in = open("/dev/null", O_RDONLY);
    // Opened after the switch of user, so the log belongs to sway's account.
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    // Keeps the caller's own display variables from reaching sway.
    clearenv();
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    setenv("PATH", "/usr/bin:/bin", 1);
    setenv("WLR_BACKENDS", "headless", 1);
    setenv("WLR_RENDERER", "pixman", 1);
    setenv("WLR_LIBINPUT_NO_DEVICES", "1", 1);
    execl(kSway, "sway", "-c", config.c_str(), static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit skips the exit handlers and stdio buffers copied from
    // the test process.
    _exit(127);
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (std::chrono::steady_clock::now() < end) {
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
      // The child is already reaped, so Stop must not signal this pid again.
      pid_ = -1;
      *error = "sway ended at start:\n" + Log();
      return false;
    }
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
      const std::string name = e.path().filename().string();
      // Beside a socket such as wayland-1 lies wayland-1.lock, which is no socket to connect to.
      if (name.rfind("wayland-", 0) == 0 && name.find(".lock") == std::string::npos && e.is_socket(ec)) {
        socket_ = e.path().string();
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  *error = "sway did not open its socket:\n" + Log();
  return false;
}

}  // namespace vellum::testing
