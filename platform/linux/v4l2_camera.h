// One V4L2 capture node: format negotiation, controls, UVC extension-unit
// queries and mmap streaming on a thread of its own. Every kernel call goes
// through Kernel(), so tests can replay a driver.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/v4l2_enumeration.h"

namespace vellum::platform::linux_backend {

struct PixelFormat {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t fourcc = 0;
  uint32_t bytesPerLine = 0;
  uint32_t imageSize = 0;
};

class V4l2Camera {
 public:
  using FrameHandler = std::function<void(const uint8_t* data, size_t length)>;

  explicit V4l2Camera(V4l2Node node);
  ~V4l2Camera();
  V4l2Camera(const V4l2Camera&) = delete;
  V4l2Camera& operator=(const V4l2Camera&) = delete;

  const V4l2Node& node() const { return node_; }

  // Opens the node (once; later calls return the first outcome if it
  // succeeded). Returns 0 or an errno value.
  int Open();
  int GetFormat(PixelFormat* format);
  // Asks for `format`; on success `format` holds what the driver chose.
  int SetFormat(PixelFormat* format);
  // Asks for numerator/denominator seconds per frame; the driver picks the
  // nearest interval it has.
  int SetFrameInterval(uint32_t numerator, uint32_t denominator);
  int SetControl(uint32_t id, int32_t value);
  // UVCIOC_CTRL_QUERY on extension unit `unit`.
  int ExtensionQuery(uint8_t unit, uint8_t selector, uint8_t query, uint8_t* data, uint16_t size);
  // bUnitID of the extension unit with this GUID, from the USB descriptors.
  std::optional<uint8_t> ExtensionUnitId(const uint8_t guid[16]) const;

  // Maps the buffers, starts the stream and calls `handler` for every frame
  // on the streaming thread. Returns 0 or an errno value.
  int StartStreaming(FrameHandler handler);
  // Returns once the streaming thread has left the handler for good.
  void StopStreaming();
  // True while frames are being delivered (not after the device was lost).
  bool streaming() const { return thread_.joinable() && !lost_.load(); }
  // True when the stream ended because the device went away.
  bool lost() const { return lost_.load(); }

 private:
  struct Buffer {
    void* start = nullptr;
    size_t length = 0;
  };
  void StreamLoop();
  void ReleaseBuffers();

  V4l2Node node_;
  int fd_ = -1;
  std::mutex mutex_;  // serializes ioctls issued from callers' threads with setup/teardown
  std::vector<Buffer> buffers_;
  FrameHandler handler_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> lost_{false};
};

}  // namespace vellum::platform::linux_backend
