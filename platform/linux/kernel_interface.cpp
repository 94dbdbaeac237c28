/*
 * Passes the backend's kernel calls on to libc through one replaceable object. Callers reach it
 * through Kernel(), which reads a global pointer each time, so a replacement takes effect from the
 * next call. The pointer and the sysfs root have no lock.
 */
#include "platform/linux/kernel_interface.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace vellum::platform::linux_backend {
namespace {

class RealKernel final : public KernelInterface {
 public:
  // O_CLOEXEC keeps the camera's descriptor out of programs this process executes.
  int Open(const char* path, int flags) override { return ::open(path, flags | O_CLOEXEC); }
  int Close(int fd) override { return ::close(fd); }
  // A call interrupted by a signal is issued again, so callers do not see EINTR.
  int Ioctl(int fd, unsigned long request, void* arg) override {
    int r;
    do {
      r = ::ioctl(fd, request, arg);
    } while (r == -1 && errno == EINTR);
    return r;
  }
  void* Mmap(size_t length, int prot, int flags, int fd, long offset) override {
    void* p = ::mmap(nullptr, length, prot, flags, fd, static_cast<off_t>(offset));
    return p == MAP_FAILED ? nullptr : p;
  }
  int Munmap(void* address, size_t length) override { return ::munmap(address, length); }
  int Poll(int fd, short events, int timeoutMs, short* revents) override {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) {
      *revents = p.revents;
      return p.revents;
    }
    // A signal reads as a timeout, so 0 can come back before timeoutMs has passed.
    if (r == -1 && errno == EINTR) return 0;
    return r;
  }
};

RealKernel g_real;
KernelInterface* g_kernel = &g_real;
std::string g_sysfs_root = "/sys";

}  // namespace

KernelInterface& Kernel() { return *g_kernel; }
void SetKernelInterface(KernelInterface* kernel) { g_kernel = kernel ? kernel : &g_real; }
const std::string& SysfsRoot() { return g_sysfs_root; }
void SetSysfsRoot(const std::string& root) { g_sysfs_root = root; }

}  // namespace vellum::platform::linux_backend
