// A simulated camera of the video-input category: a real actor with its own
// streaming thread that delivers frames at a steady rate while it runs. It
// negotiates its stream format, can refuse binding or the format, deliver
// frames of another size or short ones, and can be unplugged mid-stream.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/capture_device.h"
#include "platform/sim/camera_properties_sim.h"

namespace vellum::sim {

struct SimCameraConfig {
  std::wstring displayName;
  bool bindable = true;          // BindToObject fails when false
  LONG width = 640;              // format the camera starts in
  LONG height = 480;
  GUID subtype = MEDIASUBTYPE_YUY2;
  bool acceptsFormat = true;     // SetFormat refused (E_FAIL) when false
  bool hasStreamConfig = true;
  bool hasPreviewPin = false;
  bool hasVideoPortPin = false;
  bool hasVideoProcAmp = true;
  bool hasCameraControl = true;
  int frameIntervalMs = 10;      // steady delivery rate while running
};

class SimCamera : public ICaptureFilter, public std::enable_shared_from_this<SimCamera> {
 public:
  explicit SimCamera(SimCameraConfig config);
  ~SimCamera() override;

  const SimCameraConfig& config() const { return config_; }
  const std::wstring& displayName() const { return config_.displayName; }

  // ICaptureFilter
  bool HasPin(const GUID& category) override;
  HRESULT GetStreamFormat(const GUID& category, const GUID& majorType, AM_MEDIA_TYPE* format) override;
  HRESULT SetStreamFormat(const GUID& category, const GUID& majorType, const AM_MEDIA_TYPE& format) override;
  HRESULT Connect(const GUID& category, const GUID& majorType, const AM_MEDIA_TYPE& accepted,
                  AM_MEDIA_TYPE* connected) override;
  void Disconnect() override;
  HRESULT Run(IFrameSink* sink) override;
  HRESULT Stop() override;
  std::shared_ptr<IAMVideoProcAmp> VideoProcAmp() override;
  std::shared_ptr<IAMCameraControl> CameraControl() override;

  // Plugging. An unplugged camera is not enumerated, cannot be bound and
  // stops delivering frames at once (its thread ends as a removed device's would).
  bool plugged() const { return plugged_.load(); }
  virtual void SetPlugged(bool plugged);

  // Every SetFormat that reached the camera, accepted or not.
  std::vector<AM_MEDIA_TYPE> FormatRequests() const;
  // The format frames are delivered in.
  LONG width() const;
  LONG height() const;
  // From now on every frame is delivered with this many bytes (0: null
  // buffer; -1: the full frame again). Shorter than the frame: the first bytes.
  void SetFrameLengthOverride(long length);

  CameraPropertyLog& properties() { return properties_; }
  bool running() const { return thread_.joinable() && !stopRequested_.load(); }
  // Frames handed to the sink so far.
  uint64_t FramesDelivered() const { return delivered_.load(); }
  // Waits until FramesDelivered() reaches count; false on timeout.
  bool WaitForFrames(uint64_t count, int timeoutMs);
  // True while the streaming thread is inside the sink.
  bool InsideSink() const { return insideSink_.load(); }

 protected:
  // The next frame of width x height, YUY2; called on the streaming thread.
  virtual std::vector<uint8_t> NextFrame(LONG width, LONG height);

 private:
  void StreamLoop(IFrameSink* sink);
  // The media type of the current frame size; the caller holds mutex_.
  AM_MEDIA_TYPE CurrentMediaType() const;

  const SimCameraConfig config_;
  mutable std::mutex mutex_;
  std::condition_variable frameCv_;
  LONG width_;
  LONG height_;
  bool connected_ = false;
  std::vector<AM_MEDIA_TYPE> formatRequests_;
  long lengthOverride_ = -1;
  std::atomic<bool> plugged_{true};
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> insideSink_{false};
  std::atomic<uint64_t> delivered_{0};
  std::thread thread_;
  CameraPropertyLog properties_;
  std::shared_ptr<SimVideoProcAmp> procAmp_;
  std::shared_ptr<SimCameraControl> cameraControl_;
};

// The moniker of a simulated camera.
class SimMoniker final : public IMoniker {
 public:
  explicit SimMoniker(std::shared_ptr<SimCamera> camera) : camera_(std::move(camera)) {}
  HRESULT GetDisplayName(std::wstring* name) override;
  HRESULT BindToObject(std::shared_ptr<ICaptureFilter>* filter) override;

 private:
  std::shared_ptr<SimCamera> camera_;
};

// Failure of a device that is gone.
constexpr HRESULT SIM_E_DEVICE_NOT_CONNECTED = HRESULT_FROM_WIN32(1167);

}  // namespace vellum::sim
