/*
 * Drives a capture node through ioctls and delivers its frames from a separate thread. The format,
 * control and query calls open the node on demand and then issue their ioctl under the mutex,
 * returning 0 or an errno value. StartStreaming maps and queues the buffers before it launches
 * StreamLoop, which waits, dequeues, calls the handler and requeues. The loop takes no lock, so
 * StopStreaming has to join it before any buffer is unmapped.
 */
#include "platform/linux/v4l2_camera.h"

#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/kernel_interface.h"
#include "platform/linux/uvc_descriptors.h"

namespace vellum::platform::linux_backend {
namespace {
constexpr unsigned kBufferCount = 4;
// Bounds how long an idle loop takes to notice stop_, and so how long StopStreaming waits when no
// frame arrives.
constexpr int kPollTimeoutMs = 100;

// Falls back to EIO so that a failure is never returned as 0, which means success.
int Errno() { return errno != 0 ? errno : EIO; }
}  // namespace

V4l2Camera::V4l2Camera(V4l2Node node) : node_(std::move(node)) {}

V4l2Camera::~V4l2Camera() {
  // The streaming thread uses the descriptor, so it must be gone before the close.
  StopStreaming();
  if (fd_ >= 0) Kernel().Close(fd_);
}

namespace {

// The driver's answer to G_FMT / S_FMT, as the capture layer describes it.
void ReadPixelFormat(const v4l2_format& f, PixelFormat* format) {
  format->width = f.fmt.pix.width;
  format->height = f.fmt.pix.height;
  format->fourcc = f.fmt.pix.pixelformat;
  format->bytesPerLine = f.fmt.pix.bytesperline;
  format->imageSize = f.fmt.pix.sizeimage;
}

}  // namespace

// Locks the mutex itself, which is not recursive, so the other methods call it before taking their
// own lock. A failed open leaves fd_ at -1 and the next call tries again.
int V4l2Camera::Open() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (fd_ >= 0) return 0;
  int fd = Kernel().Open(node_.devicePath.c_str(), O_RDWR | O_NONBLOCK);
  if (fd < 0) return Errno();
  fd_ = fd;
  return 0;
}

int V4l2Camera::GetFormat(PixelFormat* format) {
  if (int e = Open()) return e;
  std::lock_guard<std::mutex> lock(mutex_);
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Kernel().Ioctl(fd_, VIDIOC_G_FMT, &f) < 0) return Errno();
  ReadPixelFormat(f, format);
  return 0;
}

int V4l2Camera::SetFormat(PixelFormat* format) {
  if (int e = Open()) return e;
  std::lock_guard<std::mutex> lock(mutex_);
  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.width = format->width;
  f.fmt.pix.height = format->height;
  f.fmt.pix.pixelformat = format->fourcc;
  f.fmt.pix.field = V4L2_FIELD_NONE;
  if (Kernel().Ioctl(fd_, VIDIOC_S_FMT, &f) < 0) return Errno();
  // The driver may adjust the request, so callers must go on with the size, stride and format
  // written back here.
  ReadPixelFormat(f, format);
  return 0;
}

int V4l2Camera::SetFrameInterval(uint32_t numerator, uint32_t denominator) {
  if (int e = Open()) return e;
  std::lock_guard<std::mutex> lock(mutex_);
  v4l2_streamparm p{};
  p.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // This is a duration, not a rate: 1/30 asks for 30 frames per second.
  p.parm.capture.timeperframe.numerator = numerator;
  p.parm.capture.timeperframe.denominator = denominator;
  if (Kernel().Ioctl(fd_, VIDIOC_S_PARM, &p) < 0) return Errno();
  return 0;
}

int V4l2Camera::SetControl(uint32_t id, int32_t value) {
  if (int e = Open()) return e;
  std::lock_guard<std::mutex> lock(mutex_);
  v4l2_control c{};
  c.id = id;
  c.value = value;
  if (Kernel().Ioctl(fd_, VIDIOC_S_CTRL, &c) < 0) return Errno();
  return 0;
}

// `data` must hold `size` bytes; the query decides whether the device reads or fills them.
int V4l2Camera::ExtensionQuery(uint8_t unit, uint8_t selector, uint8_t query, uint8_t* data,
                               uint16_t size) {
  if (int e = Open()) return e;
  std::lock_guard<std::mutex> lock(mutex_);
  uvc_xu_control_query q{};
  q.unit = unit;
  q.selector = selector;
  q.query = query;
  q.size = size;
  q.data = data;
  if (Kernel().Ioctl(fd_, UVCIOC_CTRL_QUERY, &q) < 0) return Errno();
  return 0;
}

std::optional<uint8_t> V4l2Camera::ExtensionUnitId(const uint8_t guid[16]) const {
  if (node_.usbDir.empty()) return std::nullopt;
  return FindExtensionUnitId(ReadUsbDescriptors(node_.usbDir), guid);
}

int V4l2Camera::StartStreaming(FrameHandler handler) {
  // A thread that ended by itself stays joinable until joined, so this also catches a lost stream.
  // StopStreaming takes the mutex, hence its call before the lock below.
  if (thread_.joinable()) {
    if (!lost_.load()) return EBUSY;
    StopStreaming();  // the last stream ended with the device: clean up first
  }
  if (int e = Open()) return e;
  std::lock_guard<std::mutex> lock(mutex_);
  v4l2_requestbuffers req{};
  req.count = kBufferCount;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (Kernel().Ioctl(fd_, VIDIOC_REQBUFS, &req) < 0) return Errno();
  // The driver may grant a different number than requested, so the loop follows req.count.
  if (req.count == 0) return ENOMEM;
  for (unsigned i = 0; i < req.count; ++i) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    if (Kernel().Ioctl(fd_, VIDIOC_QUERYBUF, &b) < 0) {
      // The error is saved first because the kernel calls in ReleaseBuffers can overwrite errno.
      int e = Errno();
      ReleaseBuffers();
      return e;
    }
    void* p = Kernel().Mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, b.m.offset);
    if (p == nullptr) {
      int e = Errno();
      ReleaseBuffers();
      return e;
    }
    // Recorded before queueing so that a failed QBUF still gets it unmapped. Its position equals
    // the driver's index, which StreamLoop relies on.
    buffers_.push_back({p, b.length});
    if (Kernel().Ioctl(fd_, VIDIOC_QBUF, &b) < 0) {
      int e = Errno();
      ReleaseBuffers();
      return e;
    }
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Kernel().Ioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
    int e = Errno();
    ReleaseBuffers();
    return e;
  }
  // The handler and both flags are set before the thread starts, since it reads them without the
  // mutex.
  handler_ = std::move(handler);
  stop_ = false;
  lost_ = false;
  thread_ = std::thread([this] { StreamLoop(); });
  return 0;
}

void V4l2Camera::StreamLoop() {
  while (!stop_.load()) {
    short revents = 0;
    int r = Kernel().Poll(fd_, POLLIN, kPollTimeoutMs, &revents);
    if (r < 0 || (r > 0 && (revents & (POLLERR | POLLHUP | POLLNVAL)))) {
      lost_ = true;
      return;
    }
    if (r == 0 || !(revents & POLLIN)) continue;
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    if (Kernel().Ioctl(fd_, VIDIOC_DQBUF, &b) < 0) {
      // The node is opened non-blocking, so EAGAIN only means that no frame is ready yet.
      if (errno == EAGAIN || errno == EINTR) continue;
      lost_ = true;
      return;
    }
    // A frame flagged as damaged is not delivered, but its buffer is still requeued below.
    if (b.index < buffers_.size() && !(b.flags & V4L2_BUF_FLAG_ERROR)) {
      // Limits the length to the mapping: 1200 bytes reported for a 1000-byte buffer are passed on
      // as 1000.
      size_t used = b.bytesused <= buffers_[b.index].length ? b.bytesused : buffers_[b.index].length;
      if (!stop_.load()) handler_(static_cast<const uint8_t*>(buffers_[b.index].start), used);
    }
    // From here the driver may overwrite the buffer, so the handler's data pointer is valid only
    // during its call.
    if (Kernel().Ioctl(fd_, VIDIOC_QBUF, &b) < 0 && errno != EAGAIN) {
      lost_ = true;
      return;
    }
  }
}

// Called with the mutex held and no streaming thread running. The mappings go first, as a driver
// can refuse to free buffers still mapped; a request for 0 buffers then frees them.
void V4l2Camera::ReleaseBuffers() {
  for (auto& b : buffers_) Kernel().Munmap(b.start, b.length);
  buffers_.clear();
  v4l2_requestbuffers req{};
  req.count = 0;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  Kernel().Ioctl(fd_, VIDIOC_REQBUFS, &req);
}

// Does nothing without a started stream. It must not be called from the frame handler, because a
// thread cannot join itself. lost_ keeps its value until the next successful start.
void V4l2Camera::StopStreaming() {
  if (!thread_.joinable()) return;
  stop_ = true;
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  Kernel().Ioctl(fd_, VIDIOC_STREAMOFF, &type);
  ReleaseBuffers();
  handler_ = nullptr;
}

}  // namespace vellum::platform::linux_backend
