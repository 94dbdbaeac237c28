// A stand-in for the kernel side of a UVC camera: answers the V4L2 and UVC
// ioctls the backend sends, hands out mmap buffers, fills them with frames
// while streaming, and records what it was asked. Plus a sysfs tree in a
// temporary directory with the USB devices and video nodes a test describes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/kernel_interface.h"

namespace linux_test {

// The extension-unit GUID {A917C75D-4119-11DA-AE0E-000D56AC7B4C} as it
// appears in the USB descriptors.
inline const uint8_t kBoxGuidBytes[16] = {0x5D, 0xC7, 0x17, 0xA9, 0x19, 0x41, 0xDA, 0x11,
                                          0xAE, 0x0E, 0x00, 0x0D, 0x56, 0xAC, 0x7B, 0x4C};

// Configuration descriptors of a UVC camera: a video-control interface
// holding one extension unit (bUnitID unitId, the given GUID), then a
// video-streaming interface.
std::vector<uint8_t> UvcDescriptors(uint8_t unitId, const uint8_t guid[16]);

struct XuQuery {
  uint8_t unit;
  uint8_t selector;
  uint8_t query;
  uint16_t size;
  std::vector<uint8_t> data;  // as sent (a get: as answered)
};

struct CameraModel {
  uint32_t width = 640;          // what the driver starts in
  uint32_t height = 480;
  uint32_t fourcc = 0x56595559;  // 'YUYV'
  bool fixedSize = false;        // S_FMT keeps the size (the camera has only this one)
  int frameLimit = -1;           // frames to deliver, -1 without end
  uint8_t centre = 0;            // luma of the centre pixels of each frame
};

class FakeKernel final : public vellum::platform::linux_backend::KernelInterface {
 public:
  explicit FakeKernel(std::string devicePath, CameraModel model = {});
  ~FakeKernel() override;

  int Open(const char* path, int flags) override;
  int Close(int fd) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(size_t length, int prot, int flags, int fd, long offset) override;
  int Munmap(void* address, size_t length) override;
  int Poll(int fd, short events, int timeoutMs, short* revents) override;

  // The device goes away: polls report an error, ioctls ENODEV.
  void Unplug() { unplugged_ = true; }
  void Replug() { unplugged_ = false; }
  void SetRegister(uint16_t reg, uint8_t value);
  uint8_t Register(uint16_t reg);
  // Every value written to the register, in order.
  std::vector<uint8_t> RegisterWrites(uint16_t reg);
  // ioctl of this control id fails with this errno.
  void FailControl(uint32_t id, int error);

  int opens() const { return opens_.load(); }
  int openFds();
  std::vector<std::pair<uint32_t, int32_t>> Controls();
  std::vector<XuQuery> XuQueries();
  std::vector<std::pair<uint32_t, uint32_t>> FormatRequests();  // S_FMT width, height
  std::vector<std::pair<uint32_t, uint32_t>> IntervalRequests();  // S_PARM seconds per frame
  int framesDelivered() const { return delivered_.load(); }
  bool streaming();
  int mappedBuffers();

 private:
  const std::string path_;
  CameraModel model_;
  std::mutex mutex_;
  std::atomic<bool> unplugged_{false};
  std::atomic<int> opens_{0};
  std::atomic<int> delivered_{0};
  std::vector<int> fds_;
  int nextFd_ = 100;
  std::vector<std::vector<uint8_t>> buffers_;
  std::vector<bool> mapped_;
  std::vector<uint32_t> queued_;
  bool streaming_ = false;
  std::map<uint16_t, uint8_t> registers_;
  std::map<uint16_t, std::vector<uint8_t>> registerWrites_;
  uint16_t latched_ = 0;
  std::map<uint32_t, int> failingControls_;
  std::vector<std::pair<uint32_t, int32_t>> controls_;
  std::vector<XuQuery> xu_;
  std::vector<std::pair<uint32_t, uint32_t>> formats_;
  std::vector<std::pair<uint32_t, uint32_t>> intervals_;
};

// A sysfs tree below a fresh temporary directory, installed as the sysfs
// root for the test's life.
class FakeSysfs {
 public:
  FakeSysfs();
  ~FakeSysfs();
  // A USB device (bus-port path like "1-2") with a video node per
  // (node number, index) pair on interface 0.
  void AddUsbCamera(const std::string& port, unsigned vendor, unsigned product,
                    const std::vector<std::pair<int, int>>& nodes, const std::vector<uint8_t>& descriptors);
  void AddPlatformCamera(const std::string& name, int node);
  void Remove(const std::string& relative);  // e.g. "class/video4linux/video0"
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
  std::string previous_;
};

}  // namespace linux_test
