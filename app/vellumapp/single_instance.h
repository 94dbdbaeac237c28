// One running instance per user. The lock is an advisory lock (flock) on a file
// in the user's private runtime directory: the kernel drops it when the process
// ends, however it ends, so a crashed instance never blocks the next start.
#pragma once

#include <string>

namespace vellumapp {

// The user's private directory for the lock and the command socket:
// $VELLUM_RUNTIME_DIR, else $XDG_RUNTIME_DIR/vellumapp, else
// /tmp/vellumapp-<uid>. It is created with mode 0700 when missing and refused
// (empty result, `error` filled) when it is not a directory owned by this user
// or when others may enter it.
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

 private:
  std::string dir_;
  std::string error_;
  int fd_ = -1;
};

}  // namespace vellumapp
