#include "app/vellumapp/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vellumapp {

namespace {

bool EnsurePrivateDir(const std::string& dir, std::string* error) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    *error = "cannot stat " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *error = dir + " is not a directory";
    return false;
  }
  if (st.st_uid != getuid()) {
    *error = dir + " belongs to another user";
    return false;
  }
  if ((st.st_mode & 077) != 0) {
    *error = dir + " is open to other users (mode must be 0700)";
    return false;
  }
  return true;
}

}  // namespace

std::string UserRuntimeDir(std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  std::string dir;
  if (const char* v = std::getenv("VELLUM_RUNTIME_DIR"); v != nullptr && *v != '\0') {
    dir = v;
  } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x != nullptr && *x != '\0') {
    dir = std::string(x) + "/vellumapp";
  } else {
    dir = "/tmp/vellumapp-" + std::to_string(getuid());
  }
  if (!EnsurePrivateDir(dir, error)) return std::string();
  return dir;
}

InstanceLock::InstanceLock(std::string runtime_dir) : dir_(std::move(runtime_dir)) {}

InstanceLock::~InstanceLock() { Release(); }

std::string InstanceLock::path() const { return dir_ + "/instance.lock"; }

InstanceLock::State InstanceLock::Acquire() {
  if (fd_ >= 0) return State::kAcquired;
  const std::string p = path();
  int fd = open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = "cannot open " + p + ": " + std::strerror(errno);
    return State::kError;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    close(fd);
    if (e == EWOULDBLOCK) return State::kHeldByOther;
    error_ = "cannot lock " + p + ": " + std::strerror(e);
    return State::kError;
  }
  fd_ = fd;
  return State::kAcquired;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    close(fd_);  // closing the only descriptor drops the flock
    fd_ = -1;
  }
}

}  // namespace vellumapp
