#include "platform/linux/capture_backend_linux.h"

#include <linux/videodev2.h>

#include "platform/linux/camera_properties_linux.h"
#include "platform/linux/extension_unit_linux.h"
#include "platform/linux/kernel_results.h"

namespace vellum::platform::linux_backend {
namespace {

class FrameForwarder {
 public:
  explicit FrameForwarder(IFrameSink* sink) : sink_(sink) {}
  void operator()(const uint8_t* data, size_t length) {
    // The grabber's callback takes a writable buffer; the mapped buffer is
    // ours until it is queued again.
    sink_->OnFrame(0.0, const_cast<BYTE*>(data), static_cast<LONG>(length));
  }

 private:
  IFrameSink* sink_;
};

AM_MEDIA_TYPE MediaTypeFrom(const PixelFormat& f) {
  AM_MEDIA_TYPE mt;
  mt.majortype = MEDIATYPE_Video;
  mt.subtype = SubtypeFromFourcc(f.fourcc);
  mt.bFixedSizeSamples = true;
  mt.lSampleSize = f.imageSize;
  mt.formattype = FORMAT_VideoInfo;
  mt.format.bmiHeader.biWidth = static_cast<LONG>(f.width);
  mt.format.bmiHeader.biHeight = static_cast<LONG>(f.height);
  mt.format.bmiHeader.biBitCount = f.fourcc == V4L2_PIX_FMT_YUYV ? 16 : 0;
  mt.format.bmiHeader.biCompression = f.fourcc;
  mt.format.bmiHeader.biSizeImage = f.imageSize;
  return mt;
}

}  // namespace

GUID SubtypeFromFourcc(uint32_t fourcc) {
  // Media subtypes are the fourcc in Data1 of the common base GUID; V4L2
  // calls YUY2 "YUYV".
  if (fourcc == V4L2_PIX_FMT_YUYV) return MEDIASUBTYPE_YUY2;
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

uint32_t FourccFromSubtype(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_YUY2) return V4L2_PIX_FMT_YUYV;
  return subtype.Data1;
}

LinuxCaptureFilter::LinuxCaptureFilter(std::shared_ptr<V4l2Camera> camera) : camera_(std::move(camera)) {}

LinuxCaptureFilter::~LinuxCaptureFilter() = default;

bool LinuxCaptureFilter::HasPin(const GUID& category) { return category == PIN_CATEGORY_CAPTURE; }

HRESULT LinuxCaptureFilter::GetStreamFormat(const GUID& category, const GUID& majorType,
                                            AM_MEDIA_TYPE* format) {
  if (!format) return E_POINTER;
  if (!HasPin(category) || majorType != MEDIATYPE_Video) return E_NOINTERFACE;
  PixelFormat f;
  if (int e = camera_->GetFormat(&f)) return HresultFromErrno(e);
  *format = MediaTypeFrom(f);
  return S_OK;
}

HRESULT LinuxCaptureFilter::SetStreamFormat(const GUID& category, const GUID& majorType,
                                            const AM_MEDIA_TYPE& format) {
  if (!HasPin(category) || majorType != MEDIATYPE_Video) return E_NOINTERFACE;
  if (format.formattype != FORMAT_VideoInfo) return E_INVALIDARG;
  const LONG w = format.format.bmiHeader.biWidth;
  const LONG h = format.format.bmiHeader.biHeight;
  if (w <= 0 || h <= 0) return E_INVALIDARG;
  PixelFormat f;
  f.width = static_cast<uint32_t>(w);
  f.height = static_cast<uint32_t>(h);
  // The subtype stays what the camera reported; only the size is asked for.
  f.fourcc = FourccFromSubtype(format.subtype);
  if (int e = camera_->SetFormat(&f)) return HresultFromErrno(e);
  // The time per frame (100 ns units) as an interval; a driver without
  // interval control keeps its own rate.
  const REFERENCE_TIME t = format.format.AvgTimePerFrame;
  if (t > 0 && t <= 0xFFFFFFFF) camera_->SetFrameInterval(static_cast<uint32_t>(t), 10000000u);
  // The driver may pick the nearest format it has; that is not a refusal
  // of the call, the connected type tells what came out.
  return S_OK;
}

HRESULT LinuxCaptureFilter::Connect(const GUID& category, const GUID& majorType,
                                    const AM_MEDIA_TYPE& accepted, AM_MEDIA_TYPE* connected) {
  if (!connected) return E_POINTER;
  if (!HasPin(category)) return VFW_E_NOT_FOUND;
  if (majorType != GUID_NULL && majorType != MEDIATYPE_Video) return VFW_E_CANNOT_CONNECT;
  PixelFormat f;
  if (int e = camera_->GetFormat(&f)) return HresultFromErrno(e);
  if (accepted.subtype != GUID_NULL && accepted.subtype != SubtypeFromFourcc(f.fourcc)) {
    // Ask the driver for the accepted subtype at the current size.
    PixelFormat want = f;
    want.fourcc = FourccFromSubtype(accepted.subtype);
    if (camera_->SetFormat(&want) != 0 || want.fourcc != FourccFromSubtype(accepted.subtype))
      return VFW_E_CANNOT_CONNECT;
    f = want;
  }
  *connected = MediaTypeFrom(f);
  return S_OK;
}

HRESULT LinuxCaptureFilter::Run(IFrameSink* sink) {
  if (!sink) return E_POINTER;
  if (camera_->streaming()) return S_OK;
  return HresultFromErrno(camera_->StartStreaming(FrameForwarder(sink)));
}

HRESULT LinuxCaptureFilter::Stop() {
  camera_->StopStreaming();
  return S_OK;
}

std::shared_ptr<IAMVideoProcAmp> LinuxCaptureFilter::VideoProcAmp() {
  return std::make_shared<LinuxVideoProcAmp>(camera_);
}

std::shared_ptr<IAMCameraControl> LinuxCaptureFilter::CameraControl() {
  return std::make_shared<LinuxCameraControl>(camera_);
}

HRESULT LinuxMoniker::GetDisplayName(std::wstring* name) {
  if (!name) return E_POINTER;
  *name = WideDisplayName(node_.displayName);
  return S_OK;
}

HRESULT LinuxMoniker::BindToObject(std::shared_ptr<ICaptureFilter>* filter) {
  if (!filter) return E_POINTER;
  std::shared_ptr<V4l2Camera> camera;
  if (HRESULT hr = LinuxCaptureBackend::Instance().CameraFor(node_.displayName, &camera); FAILED(hr))
    return hr;
  *filter = std::make_shared<LinuxCaptureFilter>(camera);
  return S_OK;
}

LinuxCaptureBackend& LinuxCaptureBackend::Instance() {
  static LinuxCaptureBackend* backend = new LinuxCaptureBackend();  // lives to process exit
  return *backend;
}

LinuxCaptureBackend::LinuxCaptureBackend() : binder_(std::make_shared<LinuxKsFilterBinder>()) {}

HRESULT LinuxCaptureBackend::EnumerateVideoInputDevices(std::vector<std::shared_ptr<IMoniker>>* devices) {
  if (!devices) return E_POINTER;
  devices->clear();
  for (auto& node : ListCaptureNodes()) devices->push_back(std::make_shared<LinuxMoniker>(std::move(node)));
  return devices->empty() ? S_FALSE : S_OK;
}

HRESULT LinuxCaptureBackend::CameraFor(const std::string& displayName, std::shared_ptr<V4l2Camera>* camera) {
  const std::string path = DevicePathFromDisplayName(displayName);
  if (path.empty()) return E_INVALIDARG;
  // Binding reads the identity again: a node that has gone, or whose name no
  // longer matches (another device took its number), is not bound.
  auto node = ReadCaptureNode(path);
  if (!node) return E_DEVICE_NOT_CONNECTED;
  if (node->displayName != displayName) return E_DEVICE_NOT_CONNECTED;
  std::lock_guard<std::mutex> lock(mutex_);
  auto& slot = cameras_[displayName];
  if (auto existing = slot.lock()) {
    *camera = existing;
    return S_OK;
  }
  auto created = std::make_shared<V4l2Camera>(std::move(*node));
  slot = created;
  *camera = created;
  return S_OK;
}

}  // namespace vellum::platform::linux_backend
