/*
 * Simulates a capture filter whose frames come from a thread of its own. A client binds through
 * SimMoniker, may set the format, connects, and then calls Run, which starts StreamLoop; the loop
 * builds frames with NextFrame and passes them to the sink until Stop or an unplug. mutex_ guards
 * the size, the connection flag, the recorded formats and the length override, while flags polled
 * by the loop are atomics. frameCv_ serves both the loop's pacing and callers waiting for a frame
 * count.
 */
#include "platform/sim/capture_camera.h"

#include <chrono>

#include "platform/sim/capture_frames.h"

namespace vellum::sim {

// width_ and height_ read config_, not the moved-from parameter; this works because config_ is
// declared before them.
SimCamera::SimCamera(SimCameraConfig config)
    : config_(std::move(config)), width_(config_.width), height_(config_.height) {
  // The interface objects hold a plain pointer to properties_, so they must not be used after the
  // camera is gone. A disabled interface stays null.
  if (config_.hasVideoProcAmp) procAmp_ = std::make_shared<SimVideoProcAmp>(&properties_);
  if (config_.hasCameraControl) cameraControl_ = std::make_shared<SimCameraControl>(&properties_);
}

SimCamera::~SimCamera() {
  stopRequested_ = true;
  frameCv_.notify_all();
  // Destroying a std::thread that is still joinable would terminate the process.
  if (thread_.joinable()) thread_.join();
}

bool SimCamera::HasPin(const GUID& category) {
  if (category == PIN_CATEGORY_CAPTURE) return true;
  if (category == PIN_CATEGORY_PREVIEW) return config_.hasPreviewPin;
  if (category == PIN_CATEGORY_VIDEOPORT) return config_.hasVideoPortPin;
  return false;
}

AM_MEDIA_TYPE SimCamera::CurrentMediaType() const {
  AM_MEDIA_TYPE mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = config_.subtype;
  mt.bFixedSizeSamples = true;
  // YUY2 takes two bytes per pixel, so 640 x 480 gives 614400.
  mt.lSampleSize = static_cast<ULONG>(width_ * height_ * 2);
  mt.formattype = FORMAT_VideoInfo;
  // Converts milliseconds to units of 100 ns: an interval of 10 becomes 100000.
  mt.format.AvgTimePerFrame = static_cast<REFERENCE_TIME>(config_.frameIntervalMs) * 10000;
  mt.format.bmiHeader.biWidth = width_;
  mt.format.bmiHeader.biHeight = height_;
  mt.format.bmiHeader.biBitCount = 16;
  mt.format.bmiHeader.biCompression = config_.subtype.Data1;
  mt.format.bmiHeader.biSizeImage = mt.lSampleSize;
  return mt;
}

HRESULT SimCamera::GetStreamFormat(const GUID& category, const GUID& majorType, AM_MEDIA_TYPE* format) {
  if (!format) return E_POINTER;
  if (!config_.hasStreamConfig || !HasPin(category) || majorType != MEDIATYPE_Video) return E_NOINTERFACE;
  if (!plugged()) return SIM_E_DEVICE_NOT_CONNECTED;
  std::lock_guard<std::mutex> lock(mutex_);
  *format = CurrentMediaType();
  return S_OK;
}

HRESULT SimCamera::SetStreamFormat(const GUID& category, const GUID& majorType, const AM_MEDIA_TYPE& format) {
  if (!config_.hasStreamConfig || !HasPin(category) || majorType != MEDIATYPE_Video) return E_NOINTERFACE;
  if (!plugged()) return SIM_E_DEVICE_NOT_CONNECTED;
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored before the checks below, so refused formats show up in FormatRequests too. Requests for
  // a missing pin or an unplugged camera returned earlier and are not stored.
  formatRequests_.push_back(format);
  if (!config_.acceptsFormat) return E_FAIL;
  // The size is fixed while connected; Disconnect, or a Stop that joins the thread, allows changes
  // again.
  if (connected_) return VFW_E_WRONG_STATE;
  if (format.formattype != FORMAT_VideoInfo) return E_INVALIDARG;
  const LONG w = format.format.bmiHeader.biWidth;
  const LONG h = format.format.bmiHeader.biHeight;
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return E_INVALIDARG;
  width_ = w;
  height_ = h;
  return S_OK;
}

HRESULT SimCamera::Connect(const GUID& category, const GUID& majorType, const AM_MEDIA_TYPE& accepted,
                           AM_MEDIA_TYPE* connected) {
  if (!connected) return E_POINTER;
  if (!HasPin(category)) return VFW_E_NOT_FOUND;
  if (majorType != GUID_NULL && majorType != MEDIATYPE_Video) return VFW_E_CANNOT_CONNECT;
  if (!plugged()) return SIM_E_DEVICE_NOT_CONNECTED;
  // GUID_NULL acts as a wildcard, for the major type above as well as for the subtype.
  if (accepted.subtype != GUID_NULL && accepted.subtype != config_.subtype) return VFW_E_CANNOT_CONNECT;
  std::lock_guard<std::mutex> lock(mutex_);
  *connected = CurrentMediaType();
  connected_ = true;
  return S_OK;
}

void SimCamera::Disconnect() {
  std::lock_guard<std::mutex> lock(mutex_);
  connected_ = false;
}

HRESULT SimCamera::Run(IFrameSink* sink) {
  if (!sink) return E_POINTER;
  if (!plugged()) return SIM_E_DEVICE_NOT_CONNECTED;
  if (thread_.joinable()) {
    if (!stopRequested_.load()) return S_OK;  // already running
    // A stop was requested but the thread was not joined, as happens when Stop is called from
    // inside the sink. It has to be joined before thread_ can be assigned again.
    thread_.join();
  }
  stopRequested_ = false;
  thread_ = std::thread([this, sink] { StreamLoop(sink); });
  return S_OK;
}

HRESULT SimCamera::Stop() {
  stopRequested_ = true;
  frameCv_.notify_all();
  if (!thread_.joinable()) return S_OK;
  // A thread cannot join itself. The stop request is already set, so the loop ends once the sink
  // returns, and a later Stop from another thread does the join.
  if (thread_.get_id() == std::this_thread::get_id()) return VFW_E_WRONG_STATE;
  thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  connected_ = false;
  return S_OK;
}

void SimCamera::SetPlugged(bool plugged) {
  plugged_ = plugged;
  frameCv_.notify_all();
}

std::shared_ptr<IAMVideoProcAmp> SimCamera::VideoProcAmp() { return procAmp_; }
std::shared_ptr<IAMCameraControl> SimCamera::CameraControl() { return cameraControl_; }

std::vector<AM_MEDIA_TYPE> SimCamera::FormatRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return formatRequests_;
}

LONG SimCamera::width() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return width_;
}

LONG SimCamera::height() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return height_;
}

void SimCamera::SetFrameLengthOverride(long length) {
  std::lock_guard<std::mutex> lock(mutex_);
  lengthOverride_ = length;
}

bool SimCamera::WaitForFrames(uint64_t count, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The condition is tested before waiting, so a count already reached returns true at once. The
  // counter is never reset and runs on across Stop and Run.
  return frameCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return delivered_.load() >= count; });
}

std::vector<uint8_t> SimCamera::NextFrame(LONG width, LONG height) {
  return MakeBlankYuy2Frame(width, height);
}

void SimCamera::StreamLoop(IFrameSink* sink) {
  using clock = std::chrono::steady_clock;
  const auto interval = std::chrono::milliseconds(config_.frameIntervalMs);
  const auto start = clock::now();
  auto next = start;
  while (!stopRequested_.load() && plugged_.load()) {
    LONG w, h;
    long override;
    {
      // Size and override are copied together for one frame, so the lock is free while the frame
      // is built and the sink runs.
      std::lock_guard<std::mutex> lock(mutex_);
      w = width_;
      h = height_;
      override = lengthOverride_;
    }
    std::vector<uint8_t> frame = NextFrame(w, h);
    BYTE* data = frame.data();
    LONG length = static_cast<LONG>(frame.size());
    // For a frame of 614400 bytes, an override of 1000 delivers the first 1000, and 0 delivers a
    // null buffer. A negative or larger value leaves the full frame, so nothing is read past its
    // end.
    if (override == 0) {
      data = nullptr;
      length = 0;
    } else if (override > 0 && static_cast<size_t>(override) < frame.size()) {
      length = static_cast<LONG>(override);
    }
    const double time = std::chrono::duration<double>(clock::now() - start).count();
    insideSink_ = true;
    // Called without mutex_ held, so the sink may call width(), Disconnect() or Stop() on this
    // camera without deadlock.
    sink->OnFrame(time, data, length);
    insideSink_ = false;
    {
      // Counting under the mutex keeps WaitForFrames from missing the wake-up between testing its
      // condition and going to sleep.
      std::lock_guard<std::mutex> lock(mutex_);
      delivered_.fetch_add(1);
    }
    frameCv_.notify_all();
    // Steady rate; a slow sink makes the camera drop frames, not queue them.
    next += interval;
    const auto now = clock::now();
    // With a 10 ms interval and a sink that takes 25 ms, next would be 10; it moves to 25, so the
    // following frame goes out at once and no burst makes up for lost time.
    if (next < now) next = now;
    std::unique_lock<std::mutex> lock(mutex_);
    frameCv_.wait_until(lock, next, [&] { return stopRequested_.load() || !plugged_.load(); });
  }
}

HRESULT SimMoniker::GetDisplayName(std::wstring* name) {
  if (!name) return E_POINTER;
  *name = camera_->displayName();
  return S_OK;
}

HRESULT SimMoniker::BindToObject(std::shared_ptr<ICaptureFilter>* filter) {
  if (!filter) return E_POINTER;
  if (!camera_->config().bindable) return E_FAIL;
  if (!camera_->plugged()) return SIM_E_DEVICE_NOT_CONNECTED;
  *filter = camera_;
  return S_OK;
}

}  // namespace vellum::sim
