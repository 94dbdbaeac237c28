// The video-input category on Linux: V4L2 capture nodes found through sysfs,
// each a moniker whose display name carries the USB identity the way a
// Windows device path does. Binding reads the node's identity only; the node
// is opened when the graph first needs it (format, stream, controls).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/capture_device.h"
#include "platform/linux/v4l2_camera.h"

namespace vellum::platform::linux_backend {

// Subtype GUID of a V4L2 fourcc (YUYV is YUY2).
GUID SubtypeFromFourcc(uint32_t fourcc);
uint32_t FourccFromSubtype(const GUID& subtype);

class LinuxCaptureFilter final : public ICaptureFilter {
 public:
  explicit LinuxCaptureFilter(std::shared_ptr<V4l2Camera> camera);
  ~LinuxCaptureFilter() override;

  bool HasPin(const GUID& category) override;
  HRESULT GetStreamFormat(const GUID& category, const GUID& majorType, AM_MEDIA_TYPE* format) override;
  HRESULT SetStreamFormat(const GUID& category, const GUID& majorType, const AM_MEDIA_TYPE& format) override;
  HRESULT Connect(const GUID& category, const GUID& majorType, const AM_MEDIA_TYPE& accepted,
                  AM_MEDIA_TYPE* connected) override;
  void Disconnect() override {}
  HRESULT Run(IFrameSink* sink) override;
  HRESULT Stop() override;
  std::shared_ptr<IAMVideoProcAmp> VideoProcAmp() override;
  std::shared_ptr<IAMCameraControl> CameraControl() override;

  const std::shared_ptr<V4l2Camera>& camera() const { return camera_; }

 private:
  std::shared_ptr<V4l2Camera> camera_;
};

class LinuxMoniker final : public IMoniker {
 public:
  explicit LinuxMoniker(V4l2Node node) : node_(std::move(node)) {}
  HRESULT GetDisplayName(std::wstring* name) override;
  HRESULT BindToObject(std::shared_ptr<ICaptureFilter>* filter) override;

 private:
  V4l2Node node_;
};

class LinuxCaptureBackend final : public ICaptureBackend {
 public:
  static LinuxCaptureBackend& Instance();
  HRESULT EnumerateVideoInputDevices(std::vector<std::shared_ptr<IMoniker>>* devices) override;
  std::shared_ptr<KsFilterBinder> KsBinder() override { return binder_; }

  // The one camera object of a display name while anything holds it, so the
  // capture filter and the extension unit share one open node.
  HRESULT CameraFor(const std::string& displayName, std::shared_ptr<V4l2Camera>* camera);

 private:
  LinuxCaptureBackend();
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<V4l2Camera>> cameras_;
  std::shared_ptr<KsFilterBinder> binder_;
};

}  // namespace vellum::platform::linux_backend
