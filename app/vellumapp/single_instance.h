// One running instance per user. The lock is an advisory lock (flock) on a file
// in the user's private runtime directory, held together with a listening
// socket in the abstract namespace whose name is made of the user id and the
// directory: the kernel drops both when the process ends, however it ends, so
// a crashed instance never blocks the next start. The abstract socket cannot
// be unlinked, so a runtime directory removed under a running instance (a
// cleaner, a logout) does not let a second one in; a socket of that name held
// by another user (checked with SO_PEERCRED) is not taken for an instance.
#pragma once

#include <string>

namespace vellumapp {

// The user's private directory for the lock and the command socket:
// $VELLUM_RUNTIME_DIR, else $XDG_RUNTIME_DIR/vellumapp, else the user's state
// directory ($XDG_STATE_HOME, else ~/.local/state) /vellumapp, never a name
// in a shared directory that another user could take first. It is created
// with mode 0700 when missing (missing parents of the state directory too)
// and refused (empty result, `error` filled) when it is not a directory owned
// by this user or when others may enter it.
std::string UserRuntimeDir(std::string* error);

class InstanceLock {
 public:
  enum class State { kAcquired, kHeldByOther, kError };

  explicit InstanceLock(std::string runtime_dir);
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Tries to take the lock without waiting.
  State Acquire();
  // Gives the lock up (the instance flag back to 0); safe to call twice.
  void Release();
  bool held() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  std::string path() const;
  // The abstract socket's name (without the leading zero byte).
  std::string abstract_name() const;

 private:
  std::string dir_;
  std::string error_;
  int fd_ = -1;
  int socket_fd_ = -1;
};

}  // namespace vellumapp
