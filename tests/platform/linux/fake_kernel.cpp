/*
 * Plays the kernel as a small state machine behind the backend's calls. The format fixes the frame
 * size, REQBUFS allocates three buffers of that size, QBUF puts their indexes in a first-in
 * first-out queue, and while streaming DQBUF paints and returns the front one. Failed calls set
 * errno and return -1, or null from Mmap. One mutex guards the state, with atomics for the few
 * values read without it. The sysfs half builds real files and links in a temporary directory and
 * points the backend's sysfs root there until it is destroyed.
 */
#include "tests/platform/linux/fake_kernel.h"

#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace linux_test {
namespace fs = std::filesystem;
using vellum::platform::linux_backend::SetSysfsRoot;
using vellum::platform::linux_backend::SysfsRoot;

// Joins the descriptors end to end, each starting with its own length, so a reader can step from
// one to the next. The guid must point at 16 readable bytes.
std::vector<uint8_t> UvcDescriptors(uint8_t unitId, const uint8_t guid[16]) {
  std::vector<uint8_t> d = {
      // device descriptor
      18, 0x01, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0xC9, 0x0B, 0x02, 0xCB, 0x00, 0x01, 1, 2, 0, 1,
      // configuration descriptor
      9, 0x02, 0, 0, 2, 1, 0, 0x80, 250,
      // interface association
      8, 0x0B, 0, 2, 0x0E, 0x03, 0, 0,
      // interface 0: video control
      9, 0x04, 0, 0, 1, 0x0E, 0x01, 0, 0,
      // VC header
      13, 0x24, 0x01, 0x00, 0x01, 0x4D, 0x00, 0x80, 0x8D, 0x5B, 0x00, 1, 1,
      // input terminal (camera)
      18, 0x24, 0x02, 1, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0,
      // processing unit
      11, 0x24, 0x05, 2, 1, 0, 0, 2, 0x7F, 0x15, 0};
  // extension unit: bLength, CS_INTERFACE, VC_EXTENSION_UNIT, bUnitID, guid,
  // bNumControls, bNrInPins, baSourceID, bControlSize, bmControls, iExtension
  std::vector<uint8_t> xu = {27, 0x24, 0x06, unitId};
  xu.insert(xu.end(), guid, guid + 16);
  // The parts add up to 4 + 16 + 7 = 27 bytes, the length given in the first byte; a change to one
  // must be matched in the other.
  xu.insert(xu.end(), {8, 1, 2, 2, 0xFF, 0xFF, 0});
  d.insert(d.end(), xu.begin(), xu.end());
  // output terminal, then interface 1: video streaming
  d.insert(d.end(), {9, 0x24, 0x03, 4, 0x01, 0x01, 0, 3, 0});
  // From here on the descriptors belong to interface 1. The decoy below has the same GUID but unit
  // 99, so a reader that loses track of the current interface could answer 99 and not unitId.
  d.insert(d.end(), {9, 0x04, 1, 0, 0, 0x0E, 0x02, 0, 0});
  // A streaming-interface descriptor that looks like an extension unit must
  // not be taken for one.
  std::vector<uint8_t> decoy = {27, 0x24, 0x06, 99};
  decoy.insert(decoy.end(), guid, guid + 16);
  decoy.insert(decoy.end(), {8, 1, 2, 2, 0xFF, 0xFF, 0});
  d.insert(d.end(), decoy.begin(), decoy.end());
  return d;
}

FakeKernel::FakeKernel(std::string devicePath, CameraModel model) : path_(std::move(devicePath)), model_(model) {}
FakeKernel::~FakeKernel() = default;

int FakeKernel::Open(const char* path, int) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Counted before the path check, so opens() includes attempts that failed.
  opens_.fetch_add(1);
  if (path_ != path || unplugged_) {
    errno = ENOENT;
    return -1;
  }
  // Numbers rise with each open and are not reused, so a stale descriptor cannot match a newer
  // one.
  fds_.push_back(nextFd_);
  return nextFd_++;
}

int FakeKernel::Close(int fd) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = fds_.begin(); it != fds_.end(); ++it)
    if (*it == fd) {
      fds_.erase(it);
      return 0;
    }
  // Closing the same number twice ends here, while a descriptor that was never closed shows up in
  // openFds().
  errno = EBADF;
  return -1;
}

int FakeKernel::openFds() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(fds_.size());
}

// The descriptor is ignored: all opens share one device state. The lock is held for the whole
// request, so each one is atomic to other threads.
int FakeKernel::Ioctl(int, unsigned long request, void* arg) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (unplugged_) {
    errno = ENODEV;
    return -1;
  }
  // Two bytes per pixel, so 640 x 480 gives 614400. It is worked out from the size before the
  // request, which is why S_FMT computes its own sizeimage.
  const size_t frameBytes = static_cast<size_t>(model_.width) * model_.height * 2;
  switch (request) {
    case VIDIOC_G_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      f->fmt.pix.width = model_.width;
      f->fmt.pix.height = model_.height;
      f->fmt.pix.pixelformat = model_.fourcc;
      f->fmt.pix.bytesperline = model_.width * 2;
      f->fmt.pix.sizeimage = static_cast<uint32_t>(frameBytes);
      return 0;
    }
    case VIDIOC_S_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      // Recorded before the busy check, so refused requests are listed too.
      formats_.emplace_back(f->fmt.pix.width, f->fmt.pix.height);
      if (streaming_) {
        errno = EBUSY;
        return -1;
      }
      // A fixed-size camera does not fail the request. It writes its own size back, and the caller
      // has to read the structure again to learn what it got.
      if (!model_.fixedSize) {
        model_.width = f->fmt.pix.width;
        model_.height = f->fmt.pix.height;
      }
      f->fmt.pix.width = model_.width;
      f->fmt.pix.height = model_.height;
      f->fmt.pix.pixelformat = model_.fourcc;  // the only format it has
      f->fmt.pix.bytesperline = model_.width * 2;
      f->fmt.pix.sizeimage = model_.width * model_.height * 2;
      return 0;
    }
    case VIDIOC_S_PARM: {
      auto* p = static_cast<v4l2_streamparm*>(arg);
      // Noted before the answer overwrites it, so the record holds what the caller asked for.
      intervals_.emplace_back(p->parm.capture.timeperframe.numerator, p->parm.capture.timeperframe.denominator);
      // The camera's fastest rate is 30 per second.
      p->parm.capture.timeperframe.numerator = 1;
      p->parm.capture.timeperframe.denominator = 30;
      return 0;
    }
    case VIDIOC_S_CTRL: {
      auto* c = static_cast<v4l2_control*>(arg);
      // Recorded even when the control is set to fail, so a test can see the attempt and its place
      // in the order.
      controls_.emplace_back(c->id, c->value);
      if (auto it = failingControls_.find(c->id); it != failingControls_.end()) {
        errno = it->second;
        return -1;
      }
      return 0;
    }
    case UVCIOC_CTRL_QUERY: {
      auto* q = static_cast<uvc_xu_control_query*>(arg);
      // Only the size and the data pointer are checked. Unit and selector are merely recorded, so
      // a test has to compare them itself.
      if (q->size != 4 || !q->data) {
        errno = EINVAL;
        return -1;
      }
      if (q->query == UVC_SET_CUR) {
        // Bytes 1 and 2 hold the register, low byte first, and byte 3 the value. The bytes 0x20,
        // 0x34, 0x12, 0x07 store 7 in register 0x1234. Any other first byte only latches the
        // register, and the next get answers 0, 0x34, 0x12, 7.
        const uint16_t reg = static_cast<uint16_t>(q->data[1] | (q->data[2] << 8));
        if (q->data[0] == 0x20) {
          registers_[reg] = q->data[3];
          registerWrites_[reg].push_back(q->data[3]);
        }
        else latched_ = reg;
      } else if (q->query == UVC_GET_CUR) {
        q->data[0] = 0;
        q->data[1] = static_cast<uint8_t>(latched_);
        q->data[2] = static_cast<uint8_t>(latched_ >> 8);
        // A register that was never set reads as 0, because the map creates it on first use.
        q->data[3] = registers_[latched_];
      } else {
        errno = EINVAL;
        return -1;
      }
      // Stored last, so a get is recorded with its answer; refused queries have already returned
      // and leave no entry.
      xu_.push_back({q->unit, q->selector, q->query, q->size, std::vector<uint8_t>(q->data, q->data + 4)});
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* r = static_cast<v4l2_requestbuffers*>(arg);
      // A count of 0 frees the buffers, so addresses handed out by Mmap are no longer valid after
      // this.
      if (r->count == 0) {
        buffers_.clear();
        mapped_.clear();
        queued_.clear();
        return 0;
      }
      // Grants 3 whatever was asked for, so the caller must use the count written back.
      r->count = 3;
      // The size comes from the format in force now. The format has to be set before this request,
      // because DQBUF paints by the current width and height.
      buffers_.assign(3, std::vector<uint8_t>(frameBytes));
      mapped_.assign(3, false);
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->index >= buffers_.size()) {
        errno = EINVAL;
        return -1;
      }
      b->length = static_cast<uint32_t>(buffers_[b->index].size());
      // The offset is only a token for Mmap, which divides it by 4096 again: buffer 2 gives 8192
      // and then 2.
      b->m.offset = b->index * 4096;
      return 0;
    }
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (b->index >= buffers_.size()) {
        errno = EINVAL;
        return -1;
      }
      queued_.push_back(b->index);
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      // Answers EAGAIN and does not block. A negative limit means no end; with a limit of 5 the
      // sixth call is refused.
      if (!streaming_ || queued_.empty() || (model_.frameLimit >= 0 && delivered_ >= model_.frameLimit)) {
        errno = EAGAIN;
        return -1;
      }
      const uint32_t index = queued_.front();
      queued_.erase(queued_.begin());
      auto& buf = buffers_[index];
      // Fills luma with 255 and chroma with 128, which is white. The square then changes luma
      // only, over 20 x 20 pixels: at 640 x 480, columns 310 to 329 and rows 230 to 249. If a side
      // is under 20 the unsigned subtraction wraps, the loop does not run and the frame stays
      // plain.
      for (size_t i = 0; i < buf.size(); i += 2) {
        buf[i] = 255;
        buf[i + 1] = 128;
      }
      // A dark square in the middle.
      for (uint32_t y = model_.height / 2 - 10; y < model_.height / 2 + 10; ++y)
        for (uint32_t x = model_.width / 2 - 10; x < model_.width / 2 + 10; ++x)
          buf[2 * (static_cast<size_t>(y) * model_.width + x)] = model_.centre;
      b->index = index;
      b->bytesused = static_cast<uint32_t>(buf.size());
      b->flags = 0;
      // Not reset when streaming stops, so the frame limit counts over the object's whole life.
      delivered_.fetch_add(1);
      return 0;
    }
    case VIDIOC_STREAMON:
      streaming_ = true;
      return 0;
    case VIDIOC_STREAMOFF:
      streaming_ = false;
      // Stopping drops the queued buffers, so they must be queued again before frames can flow
      // after a restart.
      queued_.clear();
      return 0;
    default:
      errno = ENOTTY;
      return -1;
  }
}

void* FakeKernel::Mmap(size_t length, int, int, int, long offset) {
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t index = static_cast<size_t>(offset) / 4096;
  // The length must match the buffer exactly, which catches a caller that maps a size other than
  // the one QUERYBUF gave.
  if (index >= buffers_.size() || length != buffers_[index].size()) {
    errno = EINVAL;
    return nullptr;
  }
  mapped_[index] = true;
  return buffers_[index].data();
}

// Only clears the mapped flag; the memory itself lives until the buffers are requested again or
// freed. An unknown address is ignored and still gives 0.
int FakeKernel::Munmap(void* address, size_t) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (size_t i = 0; i < buffers_.size(); ++i)
    if (buffers_[i].data() == address) mapped_[i] = false;
  return 0;
}

// Returns the event mask itself, not a count of ready descriptors, so callers can rely only on it
// being positive.
int FakeKernel::Poll(int, short, int, short* revents) {
  if (unplugged_) {
    *revents = POLLERR;
    return POLLERR;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool more = model_.frameLimit < 0 || delivered_ < model_.frameLimit;
    // Tests the same conditions as DQBUF, so after POLLIN a single reader's next dequeue succeeds.
    if (streaming_ && !queued_.empty() && more) {
      *revents = POLLIN;
      return POLLIN;
    }
  }
  // Sleeps after the lock is released so other threads can queue buffers meanwhile, then reports a
  // timeout after about 2 ms whatever limit was passed.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return 0;
}

void FakeKernel::SetRegister(uint16_t reg, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Does not add to registerWrites_, so RegisterWrites() shows only what came in through the
  // ioctl.
  registers_[reg] = value;
}

uint8_t FakeKernel::Register(uint16_t reg) {
  std::lock_guard<std::mutex> lock(mutex_);
  return registers_[reg];
}

std::vector<uint8_t> FakeKernel::RegisterWrites(uint16_t reg) {
  std::lock_guard<std::mutex> lock(mutex_);
  return registerWrites_[reg];
}

void FakeKernel::FailControl(uint32_t id, int error) {
  std::lock_guard<std::mutex> lock(mutex_);
  failingControls_[id] = error;
}

std::vector<std::pair<uint32_t, int32_t>> FakeKernel::Controls() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy made under the lock, so a test can walk it while another thread is still
  // sending controls.
  return controls_;
}

std::vector<XuQuery> FakeKernel::XuQueries() {
  std::lock_guard<std::mutex> lock(mutex_);
  return xu_;
}

std::vector<std::pair<uint32_t, uint32_t>> FakeKernel::FormatRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return formats_;
}

std::vector<std::pair<uint32_t, uint32_t>> FakeKernel::IntervalRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return intervals_;
}

bool FakeKernel::streaming() {
  std::lock_guard<std::mutex> lock(mutex_);
  return streaming_;
}

int FakeKernel::mappedBuffers() {
  std::lock_guard<std::mutex> lock(mutex_);
  int n = 0;
  for (bool m : mapped_) n += m;
  return n;
}

// --- FakeSysfs ---

namespace {
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // backend reads it.
  std::ofstream(path) << text << "\n";
}
}  // namespace

FakeSysfs::FakeSysfs() : previous_(SysfsRoot()) {
  // Must be a writable array, because mkdtemp replaces the X characters in place.
  char tmpl[] = "/tmp/vellum-sysfs-XXXXXX";
  root_ = mkdtemp(tmpl);
  fs::create_directories(root_ / "class" / "video4linux");
  SetSysfsRoot(root_.string());
}

FakeSysfs::~FakeSysfs() {
  // The old root goes back before the tree is deleted, so the backend is not left pointing at a
  // missing directory. The error-code form below keeps the destructor from throwing.
  SetSysfsRoot(previous_);
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void FakeSysfs::AddUsbCamera(const std::string& port, unsigned vendor, unsigned product,
                             const std::vector<std::pair<int, int>>& nodes,
                             const std::vector<uint8_t>& descriptors) {
  const fs::path usb = root_ / "devices" / "pci0000:00" / "0000:00:14.0" / "usb1" / port;
  char hex[8];
  // Pads to four lower-case digits: 0x46d becomes 046d.
  std::snprintf(hex, sizeof hex, "%04x", vendor);
  Write(usb / "idVendor", hex);
  std::snprintf(hex, sizeof hex, "%04x", product);
  Write(usb / "idProduct", hex);
  {
    // Written as raw bytes without the newline Write adds. The directory already exists because
    // the ID files were written first.
    std::ofstream out(usb / "descriptors", std::ios::binary);
    out.write(reinterpret_cast<const char*>(descriptors.data()), static_cast<std::streamsize>(descriptors.size()));
  }
  const fs::path iface = usb / (port + ":1.0");
  Write(iface / "bInterfaceNumber", "00");
  for (auto [number, index] : nodes) {
    const std::string name = "video" + std::to_string(number);
    const fs::path node = iface / "video4linux" / name;
    Write(node / "name", "Scan Camera");
    Write(node / "index", std::to_string(index));
    // The link target is resolved from the node directory, so two levels up is the interface
    // directory, where a reader can go on to the USB device.
    fs::create_directory_symlink("../..", node / "device");
    // Throws if the name is already taken, so node numbers must be unique across all cameras in
    // one tree.
    fs::create_directory_symlink(node, root_ / "class" / "video4linux" / name);
  }
}

// Writes no vendor, product or descriptor files, so a search upwards from this node finds no USB
// identity.
void FakeSysfs::AddPlatformCamera(const std::string& name, int number) {
  const fs::path dev = root_ / "devices" / "platform" / (name + ".0");
  const std::string entry = "video" + std::to_string(number);
  const fs::path node = dev / "video4linux" / entry;
  Write(node / "name", name);
  Write(node / "index", "0");
  fs::create_directory_symlink("../..", node / "device");
  fs::create_directory_symlink(node, root_ / "class" / "video4linux" / entry);
}

void FakeSysfs::Remove(const std::string& relative) {
  std::error_code ec;
  // Removing a class entry deletes only the link; the device directory behind it stays. Errors,
  // such as a directory that is not empty, are ignored.
  fs::remove(root_ / relative, ec);
}

}  // namespace linux_test
