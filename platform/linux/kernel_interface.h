// The few kernel calls the V4L2 backend makes, behind one seam so the backend
// can be exercised without a camera: tests install a fake that answers ioctl,
// mmap and poll like a UVC driver would. sysfs is read through ordinary files
// below a configurable root, so tests point it at a tree of their own.
#pragma once

#include <cstddef>
#include <string>

namespace vellum::platform::linux_backend {

class KernelInterface {
 public:
  virtual ~KernelInterface() = default;
  // Each returns what the libc call returns; on failure -1 with errno set.
  virtual int Open(const char* path, int flags) = 0;
  virtual int Close(int fd) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  // Returns the mapping, or nullptr on failure.
  virtual void* Mmap(size_t length, int prot, int flags, int fd, long offset) = 0;
  virtual int Munmap(void* address, size_t length) = 0;
  // Waits for `events` on fd; returns the revents (>0), 0 on timeout, -1 on failure.
  virtual int Poll(int fd, short events, int timeoutMs, short* revents) = 0;
};

// The interface in use: the real kernel unless a test installed another.
KernelInterface& Kernel();
// Installs `kernel` (nullptr restores the real one). Not thread-safe: call it
// while no camera of the backend is open.
void SetKernelInterface(KernelInterface* kernel);

// Root of the sysfs tree ("/sys" unless changed, e.g. by tests).
const std::string& SysfsRoot();
void SetSysfsRoot(const std::string& root);

}  // namespace vellum::platform::linux_backend
