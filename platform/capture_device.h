// The camera side of the capture layer: the video-input device category as an
// ordered list of monikers, and the capture filter a moniker binds to. The sim
// and Linux backends implement these; the filter graph (capture_graph_objects.h)
// is written once on top of them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/camera_properties.h"
#include "platform/capture_types.h"
#include "platform/kernel_streaming.h"

// Receives the frames of a running capture filter on its streaming thread.
class IFrameSink {
 public:
  virtual ~IFrameSink() = default;
  virtual void OnFrame(double sampleTime, BYTE* data, LONG length) = 0;
};

// A filter of a capture graph.
class IBaseFilter {
 public:
  virtual ~IBaseFilter() = default;
};

// A bound capture filter: one camera.
class ICaptureFilter : public IBaseFilter {
 public:
  // Whether the filter has an output pin of this category (capture, preview,
  // video port).
  virtual bool HasPin(const GUID& category) = 0;
  // IAMStreamConfig of the pin of this category answering to this major type;
  // E_NOINTERFACE when there is none.
  virtual HRESULT GetStreamFormat(const GUID& category, const GUID& majorType, AM_MEDIA_TYPE* format) = 0;
  virtual HRESULT SetStreamFormat(const GUID& category, const GUID& majorType, const AM_MEDIA_TYPE& format) = 0;
  // Connects the pin of this category to a downstream input that accepts
  // `accepted` (GUID_NULL fields accept anything); on success *connected is
  // the type agreed, with a video-info format block.
  virtual HRESULT Connect(const GUID& category, const GUID& majorType, const AM_MEDIA_TYPE& accepted,
                          AM_MEDIA_TYPE* connected) = 0;
  virtual void Disconnect() = 0;
  // Starts delivering frames to sink on the filter's streaming thread.
  virtual HRESULT Run(IFrameSink* sink) = 0;
  // Stops the stream; returns once the streaming thread has left the sink.
  virtual HRESULT Stop() = 0;
  // Camera property interfaces; null when the camera has none.
  virtual std::shared_ptr<IAMVideoProcAmp> VideoProcAmp() = 0;
  virtual std::shared_ptr<IAMCameraControl> CameraControl() = 0;
};

class IMoniker {
 public:
  virtual ~IMoniker() = default;
  virtual HRESULT GetDisplayName(std::wstring* name) = 0;
  virtual HRESULT BindToObject(std::shared_ptr<ICaptureFilter>* filter) = 0;
};

// One backend's view of the video-input device category.
class ICaptureBackend {
 public:
  virtual ~ICaptureBackend() = default;
  // The devices in enumeration order; S_FALSE with an empty list when the
  // category is empty, a failure when it cannot be listed.
  virtual HRESULT EnumerateVideoInputDevices(std::vector<std::shared_ptr<IMoniker>>* devices) = 0;
  // The kernel-streaming binder of this backend's cameras.
  virtual std::shared_ptr<KsFilterBinder> KsBinder() = 0;
};

// Wide <-> narrow text of display names (our names are ASCII; other bytes are
// kept as they are, one per character).
std::string NarrowDisplayName(const std::wstring& name);
std::wstring WideDisplayName(const std::string& name);
