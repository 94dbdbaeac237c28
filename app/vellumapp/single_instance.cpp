/*
 * Finds or creates a per-user directory and takes a two-part lock tied to it. UserRuntimeDir picks
 * the directory from the environment or the home directory, and its result is meant for the
 * InstanceLock constructor. Acquire then binds an abstract socket whose name comes from the user
 * id and a digest of that path, and afterwards locks a file inside the directory. The file lock is
 * required, while the socket may be absent. Both descriptors stay open in the object until
 * Release.
 */
#include "app/vellumapp/single_instance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vellumapp {

namespace {

// An existing directory passes mkdir through EEXIST, so type, owner and mode are checked
// afterwards in every case.
bool EnsurePrivateDir(const std::string& dir, std::string* error) {
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    *error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat does not follow a symbolic link, so a link in place of the directory fails the S_ISDIR
  // test below.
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
  // Any group or other bit refuses the directory: 0750 & 077 leaves 050, while 0700 leaves 0.
  if ((st.st_mode & 077) != 0) {
    *error = dir + " is open to other users (mode must be 0700)";
    return false;
  }
  return true;
}

// The user's home: $HOME, else the password database.
std::string HomeDir() {
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') return h;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return found->pw_dir;
  return std::string();
}

// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state, with its
// missing components below the home made (mode 0700). Empty when there is no home.
std::string UserStateDir(std::string* error) {
  if (const char* x = std::getenv("XDG_STATE_HOME"); x != nullptr && x[0] == '/') {
    if (mkdir(x, 0700) != 0 && errno != EEXIST) {
      *error = std::string("cannot create ") + x + ": " + std::strerror(errno);
      return std::string();
    }
    return x;
  }
  const std::string home = HomeDir();
  if (home.empty()) {
    *error = "no runtime directory (XDG_RUNTIME_DIR) and no home directory";
    return std::string();
  }
  std::string dir = home;
  // mkdir makes one level at a time, so the parent has to come first in this list.
  for (const char* part : {"/.local", "/.local/state"}) {
    dir = home + part;
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot create " + dir + ": " + std::strerror(errno);
      return std::string();
    }
  }
  return dir;
}

// FNV-1a, 64 bits: a short, stable digest of the directory for the name.
std::uint64_t Digest(const std::string& text) {
  std::uint64_t h = 1469598103934665603ull;
  // Bytes are taken as unsigned, so a path with non-ASCII characters gives the same digest whether
  // or not char is signed.
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// An abstract name is delimited by the address length, not by a zero byte, so the length must
// cover exactly the family, the leading zero and the name. A 40-byte name gives 2 + 1 + 40 = 43 on
// Linux. Longer names are cut to fit sun_path.
sockaddr_un AbstractAddress(const std::string& name, socklen_t* length) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace.
  const size_t n = std::min(name.size(), sizeof(addr.sun_path) - 1);
  std::memcpy(addr.sun_path + 1, name.data(), n);
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return addr;
}

}  // namespace

std::string UserRuntimeDir(std::string* error) {
  std::string scratch;
  if (error == nullptr) error = &scratch;
  std::string dir;
  // A variable set to an empty string counts as unset. This directory is used as given, without a
  // vellumapp subdirectory.
  if (const char* v = std::getenv("VELLUM_RUNTIME_DIR"); v != nullptr && *v != '\0') {
    dir = v;
  } else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x != nullptr && *x != '\0') {
    dir = std::string(x) + "/vellumapp";
  } else {
    const std::string state = UserStateDir(error);
    if (state.empty()) return std::string();
    dir = state + "/vellumapp";
  }
  if (!EnsurePrivateDir(dir, error)) return std::string();
  return dir;
}

InstanceLock::InstanceLock(std::string runtime_dir) : dir_(std::move(runtime_dir)) {}

InstanceLock::~InstanceLock() { Release(); }

std::string InstanceLock::path() const { return dir_ + "/instance.lock"; }

std::string InstanceLock::abstract_name() const {
  // Sixteen hex digits and the terminating zero.
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(Digest(dir_)));
  return "vellumapp-instance-" + std::to_string(getuid()) + "-" + digest;
}

InstanceLock::State InstanceLock::Acquire() {
  if (fd_ >= 0) return State::kAcquired;

  // The abstract socket first: an instance whose runtime directory was
  // removed still holds it.
  socklen_t length = 0;
  const sockaddr_un addr = AbstractAddress(abstract_name(), &length);
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (sock < 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return State::kError;
  }
  if (bind(sock, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
    // The socket must listen, or another instance's connect would be refused and it could not read
    // the owner's credentials.
    if (listen(sock, SOMAXCONN) != 0) {
      error_ = std::string("listen: ") + std::strerror(errno);
      close(sock);
      return State::kError;
    }
  } else if (errno == EADDRINUSE) {
    close(sock);
    sock = -1;
    // Ours only when the holder is this user; a name taken by another user
    // is left to it, and the file lock alone decides.
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The connection completes without an accept by the holder. If it fails, the holder stays
    // unknown and the file lock decides.
    if (probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
      ucred cred{};
      socklen_t len = sizeof(cred);
      if (getsockopt(probe, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid()) {
        close(probe);
        return State::kHeldByOther;
      }
    }
    if (probe >= 0) close(probe);
  } else {
    close(sock);
    sock = -1;  // no abstract namespace here: the file lock alone decides
  }

  const std::string p = path();
  // The file is opened without truncation and is never unlinked, since a new file under the same
  // name could be locked while the old one is still held.
  int fd = open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error_ = "cannot open " + p + ": " + std::strerror(errno);
    if (sock >= 0) close(sock);
    return State::kError;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first because close may overwrite errno.
    int e = errno;
    close(fd);
    if (sock >= 0) close(sock);
    if (e == EWOULDBLOCK) return State::kHeldByOther;
    error_ = "cannot lock " + p + ": " + std::strerror(e);
    return State::kError;
  }
  // Members are set only once both steps are through, so the failure paths above close their own
  // local descriptors.
  fd_ = fd;
  socket_fd_ = sock;
  return State::kAcquired;
}

void InstanceLock::Release() {
  if (fd_ >= 0) {
    close(fd_);  // closing the only descriptor drops the flock
    fd_ = -1;
  }
  if (socket_fd_ >= 0) {
    close(socket_fd_);  // and frees the abstract name
    socket_fd_ = -1;
  }
}

}  // namespace vellumapp
