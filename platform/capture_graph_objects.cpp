/*
 * Connects a camera source to a sample grabber and passes its frames on to a callback.
 * RenderStream negotiates a media type with the source, stores it in the grabber and records the
 * pair in the graph; Run then starts the source with the grabber as its frame sink. Order matters:
 * the builder needs its graph and the graph its filters before RenderStream, and Run returns
 * VFW_E_NOT_CONNECTED until RenderStream has succeeded. Grabber and graph each guard their state
 * with a mutex of their own and release it before they call the callback or start or stop the
 * source.
 */
#include "platform/capture_graph_objects.h"

#include <algorithm>

#include "platform/capture_faults.h"

namespace {

// GUID_NULL in wanted is a wildcard. The test is one-sided: a null offered type matches only a
// null wanted type.
bool Matches(const GUID& wanted, const GUID& offered) { return wanted == GUID_NULL || wanted == offered; }

// Forwards format reads and writes to the filter, with the pin category and major type fixed at
// construction. Shared ownership keeps the filter alive as long as a caller holds the
// configuration.
class StreamConfig final : public IAMStreamConfig {
 public:
  StreamConfig(std::shared_ptr<ICaptureFilter> filter, GUID category, GUID majorType)
      : filter_(std::move(filter)), category_(category), majorType_(majorType) {}
  HRESULT GetFormat(AM_MEDIA_TYPE* format) override {
    if (!format) return E_POINTER;
    return filter_->GetStreamFormat(category_, majorType_, format);
  }
  HRESULT SetFormat(const AM_MEDIA_TYPE& format) override {
    return filter_->SetStreamFormat(category_, majorType_, format);
  }

 private:
  std::shared_ptr<ICaptureFilter> filter_;
  GUID category_;
  GUID majorType_;
};

}  // namespace

// --- SampleGrabber ---

HRESULT SampleGrabber::SetMediaType(const AM_MEDIA_TYPE& type) {
  if (HRESULT hr = CaptureFault(CaptureStep::SetMediaType); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  // RenderStream negotiates against accepted_, so changing it after the connection would let it
  // disagree with connectedType_.
  if (connected_) return VFW_E_WRONG_STATE;
  accepted_ = type;
  return S_OK;
}

HRESULT SampleGrabber::GetConnectedMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (HRESULT hr = CaptureFault(CaptureStep::GetConnectedMediaType); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  // While unconnected, connectedType_ is a default or a leftover of an earlier connection, so it
  // is not handed out.
  if (!connected_) return VFW_E_NOT_CONNECTED;
  *type = connectedType_;
  return S_OK;
}

HRESULT SampleGrabber::SetBufferSamples(bool buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  bufferSamples_ = buffer;
  return S_OK;
}

HRESULT SampleGrabber::SetOneShot(bool oneShot) {
  std::lock_guard<std::mutex> lock(mutex_);
  // This does not reset delivered_: switching one-shot on after a frame has arrived blocks further
  // frames until SetConnected.
  oneShot_ = oneShot;
  return S_OK;
}

HRESULT SampleGrabber::SetCallback(ISampleGrabberCB* callback, LONG which) {
  // OnFrame treats every value other than 1 as SampleCB, so nothing but 0 and 1 may be stored.
  if (which != 0 && which != 1) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  callback_ = callback;
  which_ = which;
  return S_OK;
}

// A null type marks the grabber unconnected; the old type stays stored but can no longer be read
// through GetConnectedMediaType.
void SampleGrabber::SetConnected(const AM_MEDIA_TYPE* type) {
  std::lock_guard<std::mutex> lock(mutex_);
  connected_ = type != nullptr;
  if (type) connectedType_ = *type;
  // Rearms one-shot mode, so a new connection delivers its own first frame.
  delivered_ = false;
}

void SampleGrabber::OnFrame(double sampleTime, BYTE* data, LONG length) {
  ISampleGrabberCB* callback;
  LONG which;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Test and set share one lock, so two concurrent frames cannot both pass in one-shot mode. Of
    // frames 1, 2 and 3 only frame 1 goes on, and it counts as delivered even when no callback is
    // set.
    if (oneShot_ && delivered_) return;
    delivered_ = true;
    callback = callback_;
    which = which_;
  }
  // The graph stops the source before the callback object goes away, so the
  // call runs without the grabber's lock (a slow callback must not block
  // SetCallback and friends).
  if (callback && which == 1) callback->BufferCB(sampleTime, data, length);
  else if (callback) callback->SampleCB(sampleTime, nullptr);
}

// --- FilterGraph ---

FilterGraph::~FilterGraph() {
  // Whatever Stop reported before, the camera must not call into a grabber
  // that is going away.
  StopSource();
}

HRESULT FilterGraph::StopSource() {
  std::shared_ptr<ICaptureFilter> source;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = source_;
  }
  // The exchange lets one caller through per run: a second Stop, or the destructor after a Stop,
  // finds false and returns S_OK without touching the source.
  if (!running_.exchange(false) || !source) return S_OK;
  return source->Stop();
}

HRESULT FilterGraph::AddFilter(const std::shared_ptr<IBaseFilter>& filter, const std::string& name) {
  if (!filter) return E_POINTER;
  // The name only selects which step can be made to fail; anything but "Cap" and "Grabber" counts
  // as a renderer. Duplicates are judged by filter pointer, so two filters may share a name.
  CaptureStep step = name == "Cap" ? CaptureStep::AddCaptureFilter
                     : name == "Grabber" ? CaptureStep::AddGrabberFilter
                                         : CaptureStep::AddRendererFilter;
  if (HRESULT hr = CaptureFault(step); FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : filters_)
    if (e.filter == filter) return E_INVALIDARG;  // already in the graph
  filters_.push_back({filter, name});
  return S_OK;
}

bool FilterGraph::Contains(const IBaseFilter* filter) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::any_of(filters_.begin(), filters_.end(), [&](const Entry& e) { return e.filter.get() == filter; });
}

std::vector<std::string> FilterGraph::FilterNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> names;
  for (const auto& e : filters_) names.push_back(e.name);
  return names;
}

bool FilterGraph::hasVideoRenderer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Looks at the object's type, not its entry name, so a NullRenderer does not count whatever it
  // is called.
  return std::any_of(filters_.begin(), filters_.end(),
                     [](const Entry& e) { return dynamic_cast<VideoRenderer*>(e.filter.get()) != nullptr; });
}

// The returned pointer is the graph itself and carries no ownership, so it must not be used after
// the graph is destroyed.
HRESULT FilterGraph::QueryMediaControl(IMediaControl** control) {
  if (!control) return E_POINTER;
  if (HRESULT hr = CaptureFault(CaptureStep::QueryMediaControl); FAILED(hr)) {
    *control = nullptr;
    return hr;
  }
  *control = this;
  return S_OK;
}

HRESULT FilterGraph::QueryVideoWindow(IVideoWindow** window) {
  if (!window) return E_POINTER;
  if (HRESULT hr = CaptureFault(CaptureStep::QueryVideoWindow); FAILED(hr)) {
    *window = nullptr;
    return hr;
  }
  *window = this;
  return S_OK;
}

void FilterGraph::SetStream(std::shared_ptr<ICaptureFilter> source, std::shared_ptr<SampleGrabber> grabber) {
  std::lock_guard<std::mutex> lock(mutex_);
  source_ = std::move(source);
  grabber_ = std::move(grabber);
}

HRESULT FilterGraph::Run() {
  if (HRESULT hr = CaptureFault(CaptureStep::Run); FAILED(hr)) return hr;
  std::shared_ptr<ICaptureFilter> source;
  std::shared_ptr<SampleGrabber> grabber;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    source = source_;
    grabber = grabber_;
  }
  if (!source || !grabber) return VFW_E_NOT_CONNECTED;
  // A second Run on a running graph succeeds without starting the source again.
  if (running_.load()) return S_OK;
  // The source gets a raw pointer; the graph's grabber_ is what keeps the grabber alive while
  // frames arrive.
  HRESULT hr = source->Run(grabber.get());
  // Set only on success, so StopSource does not stop a source that failed to start.
  if (SUCCEEDED(hr)) running_ = true;
  return hr;
}

HRESULT FilterGraph::Stop() {
  // A planted fault returns before the source is stopped, so the graph keeps running. The
  // destructor calls StopSource directly to bypass this check.
  if (HRESULT hr = CaptureFault(CaptureStep::Stop); FAILED(hr)) return hr;
  return StopSource();
}

HRESULT FilterGraph::put_AutoShow(bool autoShow) {
  std::lock_guard<std::mutex> lock(mutex_);
  autoShow_ = autoShow;
  return S_OK;
}

HRESULT FilterGraph::put_Visible(bool visible) {
  std::lock_guard<std::mutex> lock(mutex_);
  visible_ = visible;
  return S_OK;
}

HRESULT FilterGraph::put_Owner(HWND owner) {
  std::lock_guard<std::mutex> lock(mutex_);
  owner_ = owner;
  return S_OK;
}

// --- CaptureGraphBuilder ---

HRESULT CaptureGraphBuilder::SetFiltergraph(const std::shared_ptr<FilterGraph>& graph) {
  if (!graph) return E_POINTER;
  if (HRESULT hr = CaptureFault(CaptureStep::SetFiltergraph); FAILED(hr)) return hr;
  graph_ = graph;
  return S_OK;
}

HRESULT CaptureGraphBuilder::FindStreamConfig(const GUID& category, const GUID& majorType,
                                              const std::shared_ptr<ICaptureFilter>& filter,
                                              std::shared_ptr<IAMStreamConfig>* config) {
  if (!filter || !config) return E_POINTER;
  *config = nullptr;
  AM_MEDIA_TYPE probe;
  // The probe's content is discarded; the call only shows that the pin offers a format of this
  // major type.
  if (!filter->HasPin(category) || FAILED(filter->GetStreamFormat(category, majorType, &probe)))
    return E_NOINTERFACE;
  *config = std::make_shared<StreamConfig>(filter, category, majorType);
  return S_OK;
}

HRESULT CaptureGraphBuilder::FindPin(const std::shared_ptr<ICaptureFilter>& filter, const GUID& category) {
  if (!filter) return E_POINTER;
  return filter->HasPin(category) ? S_OK : E_FAIL;
}

HRESULT CaptureGraphBuilder::RenderStream(const GUID& category, const GUID& majorType,
                                          const std::shared_ptr<ICaptureFilter>& source,
                                          const std::shared_ptr<SampleGrabber>& grabber,
                                          const std::shared_ptr<IBaseFilter>& renderer) {
  if (HRESULT hr = CaptureFault(CaptureStep::RenderStream); FAILED(hr)) return hr;
  if (!graph_) return E_UNEXPECTED;
  if (!source || !grabber) return E_POINTER;
  // These checks come before Connect, so a rejected call changes nothing. A null renderer is
  // exempt because it is created further down.
  if (!graph_->Contains(source.get()) || !graph_->Contains(grabber.get()) ||
      (renderer && !graph_->Contains(renderer.get())))
    return VFW_E_NOT_IN_GRAPH;
  if (!source->HasPin(category)) return VFW_E_NOT_FOUND;
  AM_MEDIA_TYPE accepted = grabber->AcceptedType();
  // Only video and interleaved streams can be rendered; a GUID_NULL major type passes as a
  // wildcard.
  if (!Matches(majorType, MEDIATYPE_Video) && !Matches(majorType, MEDIATYPE_Interleaved))
    return VFW_E_CANNOT_CONNECT;
  AM_MEDIA_TYPE connected;
  HRESULT hr = source->Connect(category, majorType, accepted, &connected);
  if (FAILED(hr)) return hr;
  // The source may settle on a type the grabber did not ask for. With YUY2 accepted and MJPG
  // connected, the major types match but the subtypes differ, so the connection is undone; an
  // accepted subtype of GUID_NULL would take either.
  if (!Matches(accepted.majortype, connected.majortype) || !Matches(accepted.subtype, connected.subtype)) {
    source->Disconnect();
    return VFW_E_CANNOT_CONNECT;
  }
  // Added only after the connection holds, so a failed Connect leaves no stray renderer in the
  // graph. If adding fails, the connection is undone.
  if (!renderer) {
    hr = graph_->AddFilter(std::make_shared<VideoRenderer>(), "Video Renderer");
    if (FAILED(hr)) {
      source->Disconnect();
      return hr;
    }
  }
  // Grabber and graph are updated last, after every step that can fail, so no error path has to
  // roll them back.
  grabber->SetConnected(&connected);
  graph_->SetStream(source, grabber);
  return S_OK;
}

// --- creation ---

namespace {

// The creation step every graph object shares: the pointer check, then the
// step's planted fault (tests), then the object.
template <class T>
HRESULT CreateGraphObject(CaptureStep step, std::shared_ptr<T>* out) {
  if (!out) return E_POINTER;
  // On failure *out keeps the value the caller passed in.
  if (HRESULT hr = CaptureFault(step); FAILED(hr)) return hr;
  *out = std::make_shared<T>();
  return S_OK;
}

}  // namespace

HRESULT CreateFilterGraph(std::shared_ptr<FilterGraph>* graph) {
  return CreateGraphObject(CaptureStep::CreateFilterGraph, graph);
}

HRESULT CreateSampleGrabber(std::shared_ptr<SampleGrabber>* grabber) {
  return CreateGraphObject(CaptureStep::CreateSampleGrabber, grabber);
}

HRESULT CreateCaptureGraphBuilder(std::shared_ptr<CaptureGraphBuilder>* builder) {
  return CreateGraphObject(CaptureStep::CreateCaptureGraphBuilder, builder);
}

HRESULT CreateNullRenderer(std::shared_ptr<NullRenderer>* renderer) {
  return CreateGraphObject(CaptureStep::CreateNullRenderer, renderer);
}
