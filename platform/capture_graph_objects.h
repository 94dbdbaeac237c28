// The filter graph the capture graph is built from, in the media framework's
// vocabulary: the graph (IGraphBuilder with its IMediaControl and IVideoWindow),
// the sample grabber, the Null Renderer and the capture graph builder
// (ICaptureGraphBuilder2). They are backend-neutral: the camera is an
// ICaptureFilter of the sim or Linux backend. Objects are shared_ptr-owned
// instead of reference counted.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/capture_device.h"
#include "platform/sample_grabber_callback.h"

class IMediaControl {
 public:
  virtual ~IMediaControl() = default;
  virtual HRESULT Run() = 0;
  // Returns once no frame is being delivered any more.
  virtual HRESULT Stop() = 0;
};

class IVideoWindow {
 public:
  virtual ~IVideoWindow() = default;
  virtual HRESULT put_AutoShow(bool autoShow) = 0;
  virtual HRESULT put_Visible(bool visible) = 0;
  virtual HRESULT put_Owner(HWND owner) = 0;
};

class IAMStreamConfig {
 public:
  virtual ~IAMStreamConfig() = default;
  virtual HRESULT GetFormat(AM_MEDIA_TYPE* format) = 0;
  virtual HRESULT SetFormat(const AM_MEDIA_TYPE& format) = 0;
};

class ISampleGrabber {
 public:
  virtual ~ISampleGrabber() = default;
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE& type) = 0;
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetBufferSamples(bool buffer) = 0;
  virtual HRESULT SetOneShot(bool oneShot) = 0;
  // which: 0 = SampleCB, 1 = BufferCB. The callback is not owned.
  virtual HRESULT SetCallback(ISampleGrabberCB* callback, LONG which) = 0;
};

class SampleGrabber final : public IBaseFilter, public ISampleGrabber, public IFrameSink {
 public:
  HRESULT SetMediaType(const AM_MEDIA_TYPE& type) override;
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT SetBufferSamples(bool buffer) override;
  HRESULT SetOneShot(bool oneShot) override;
  HRESULT SetCallback(ISampleGrabberCB* callback, LONG which) override;
  void OnFrame(double sampleTime, BYTE* data, LONG length) override;

  // The graph's side.
  const AM_MEDIA_TYPE& AcceptedType() const { return accepted_; }
  void SetConnected(const AM_MEDIA_TYPE* type);
  bool oneShot() const { return oneShot_; }
  bool bufferSamples() const { return bufferSamples_; }

 private:
  std::mutex mutex_;
  AM_MEDIA_TYPE accepted_;
  AM_MEDIA_TYPE connectedType_;
  bool connected_ = false;
  bool bufferSamples_ = true;
  bool oneShot_ = false;
  bool delivered_ = false;
  ISampleGrabberCB* callback_ = nullptr;
  LONG which_ = 0;
};

class NullRenderer final : public IBaseFilter {};

// The renderer the capture graph builder connects when none is given; it
// would show a video window.
class VideoRenderer final : public IBaseFilter {};

class FilterGraph final : public IMediaControl, public IVideoWindow {
 public:
  ~FilterGraph() override;
  HRESULT AddFilter(const std::shared_ptr<IBaseFilter>& filter, const std::string& name);
  bool Contains(const IBaseFilter* filter) const;
  std::vector<std::string> FilterNames() const;

  // QueryInterface for the graph's control interfaces.
  HRESULT QueryMediaControl(IMediaControl** control);
  HRESULT QueryVideoWindow(IVideoWindow** window);

  HRESULT Run() override;
  HRESULT Stop() override;
  bool running() const { return running_.load(); }

  HRESULT put_AutoShow(bool autoShow) override;
  HRESULT put_Visible(bool visible) override;
  HRESULT put_Owner(HWND owner) override;
  bool autoShow() const { return autoShow_; }
  bool visible() const { return visible_; }
  bool hasVideoRenderer() const;

  // Records a connection source -> grabber made by the capture graph builder.
  void SetStream(std::shared_ptr<ICaptureFilter> source, std::shared_ptr<SampleGrabber> grabber);

 private:
  HRESULT StopSource();
  struct Entry {
    std::shared_ptr<IBaseFilter> filter;
    std::string name;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> filters_;
  std::shared_ptr<ICaptureFilter> source_;
  std::shared_ptr<SampleGrabber> grabber_;
  std::atomic<bool> running_{false};
  bool autoShow_ = true;
  bool visible_ = false;
  HWND owner_ = nullptr;
};

class CaptureGraphBuilder final {
 public:
  HRESULT SetFiltergraph(const std::shared_ptr<FilterGraph>& graph);
  // The stream configuration of the filter's pin of this category and major
  // type; E_NOINTERFACE when there is none.
  HRESULT FindStreamConfig(const GUID& category, const GUID& majorType,
                           const std::shared_ptr<ICaptureFilter>& filter,
                           std::shared_ptr<IAMStreamConfig>* config);
  // S_OK when the filter has an output pin of this category, else E_FAIL.
  HRESULT FindPin(const std::shared_ptr<ICaptureFilter>& filter, const GUID& category);
  // Connects source -> grabber -> renderer; a null renderer means the default
  // video renderer, which is added to the graph.
  HRESULT RenderStream(const GUID& category, const GUID& majorType,
                       const std::shared_ptr<ICaptureFilter>& source,
                       const std::shared_ptr<SampleGrabber>& grabber,
                       const std::shared_ptr<IBaseFilter>& renderer);

 private:
  std::shared_ptr<FilterGraph> graph_;
};

// Object creation (CoCreateInstance of the four classes); each can be made to
// fail through capture_faults.h.
HRESULT CreateFilterGraph(std::shared_ptr<FilterGraph>* graph);
HRESULT CreateSampleGrabber(std::shared_ptr<SampleGrabber>* grabber);
HRESULT CreateCaptureGraphBuilder(std::shared_ptr<CaptureGraphBuilder>* builder);
HRESULT CreateNullRenderer(std::shared_ptr<NullRenderer>* renderer);
