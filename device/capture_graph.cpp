#include "device/capture_graph.h"

#include <cstring>
#include <new>
#include <vector>

#include "platform/backend.h"
#include "platform/capture_graph_objects.h"

namespace {

// Stream format asked of the camera: 640 x 480, and the time per frame the
// box's driver expects (30 in 100 ns units).
constexpr LONG kStreamWidth = 640;
constexpr LONG kStreamHeight = 480;
constexpr WORD kStreamBitCount = 24;
constexpr DWORD kStreamImageSize = 921600;
constexpr REFERENCE_TIME kStreamTimePerFrame = 30;

struct Match {
  std::shared_ptr<IMoniker> moniker;
  std::shared_ptr<ICaptureFilter> filter;
  std::string displayName;
};

// Walks the category in order. A bind failure ends the walk with that
// failure; a display name that cannot be read skips the device. S_OK with a
// match, S_FALSE without one (or with an empty category).
HRESULT SearchScanBox(Match* match) {
  std::vector<std::shared_ptr<IMoniker>> devices;
  HRESULT hr = CurrentCaptureBackend().EnumerateVideoInputDevices(&devices);
  if (FAILED(hr)) return hr;
  for (const auto& moniker : devices) {
    std::shared_ptr<ICaptureFilter> filter;
    hr = moniker->BindToObject(&filter);
    if (FAILED(hr)) return hr;
    if (!filter) return E_FAIL;
    std::wstring wide;
    if (FAILED(moniker->GetDisplayName(&wide))) continue;
    std::string name = NarrowDisplayName(wide);
    if (DisplayNameIsScanBox(name)) {
      match->moniker = moniker;
      match->filter = std::move(filter);
      match->displayName = std::move(name);
      return S_OK;
    }
  }
  return S_FALSE;
}

void SetStreamFormat(CaptureGraphBuilder& builder, const std::shared_ptr<ICaptureFilter>& filter) {
  std::shared_ptr<IAMStreamConfig> config;
  if (FAILED(builder.FindStreamConfig(PIN_CATEGORY_CAPTURE, MEDIATYPE_Interleaved, filter, &config)) &&
      FAILED(builder.FindStreamConfig(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, filter, &config)))
    return;
  AM_MEDIA_TYPE mt;
  if (FAILED(config->GetFormat(&mt)) || mt.formattype != FORMAT_VideoInfo) return;
  mt.format.bmiHeader.biWidth = kStreamWidth;
  mt.format.bmiHeader.biHeight = kStreamHeight;
  mt.format.bmiHeader.biBitCount = kStreamBitCount;
  mt.format.bmiHeader.biSizeImage = kStreamImageSize;
  mt.format.AvgTimePerFrame = kStreamTimePerFrame;
  mt.bFixedSizeSamples = true;
  config->SetFormat(mt);  // a camera that refuses keeps its own format
}

// Releases what an earlier build of this device object left behind, so a
// retry starts from nothing: the stream is stopped, the extension unit
// (opened by the device search) closed and the graph objects dropped.
void ReleaseEarlierBuild(CSampleGrabberCB& device) {
  CaptureGraphMembers& m = device.m_capture;
  if (m.filterGraph) m.filterGraph->Stop();
  device.m_extensionUnit.CloseExtensionUnit();
  m.found = 0;
  m.searchFailed = 0;
  m.displayName.clear();
  m.filterGraph.reset();
  m.sampleGrabber.reset();
  m.captureFilter.reset();
  m.deviceMoniker.reset();
  m.sourceFilter.reset();
  m.videoProcAmp.reset();
  m.cameraControl.reset();
}

}  // namespace

bool DisplayNameIsScanBox(const std::string& displayName) {
  const size_t at = displayName.find(kScanBoxIdentity);
  return at != std::string::npos && at > 0;
}

std::int32_t FindScanBoxCamera() {
  std::vector<std::shared_ptr<IMoniker>> devices;
  HRESULT hr = CurrentCaptureBackend().EnumerateVideoInputDevices(&devices);
  if (hr != S_OK || devices.empty()) return -1;
  for (const auto& moniker : devices) {
    std::shared_ptr<ICaptureFilter> filter;
    if (FAILED(moniker->BindToObject(&filter))) return -1;
    std::wstring name;
    if (FAILED(moniker->GetDisplayName(&name))) continue;
    if (DisplayNameIsScanBox(NarrowDisplayName(name))) return 1;
  }
  return -1;
}

HRESULT BuildCaptureGraph(CSampleGrabberCB& device) {
  CaptureGraphMembers& m = device.m_capture;
  ReleaseEarlierBuild(device);

  // 1. Luma buffer.
  if (!device.m_lumaBuffer) device.m_lumaBuffer.reset(new (std::nothrow) BYTE[CSampleGrabberCB::kLumaBufferSize]);
  if (!device.m_lumaBuffer) return E_FAIL;
  std::memset(device.m_lumaBuffer.get(), 0, CSampleGrabberCB::kLumaBufferSize);

  // 2. Filter graph.
  if (FAILED(CreateFilterGraph(&m.filterGraph))) return E_FAIL;

  // 3. Device search.
  Match match;
  HRESULT hr = SearchScanBox(&match);
  if (hr != S_OK) {
    // Not sent from here: the caller holds the lifecycle lock, and the
    // window's thread may be waiting for it in a setter.
    m.searchFailed = 1;
    return E_FAIL;
  }
  m.found = 1;
  m.displayName = match.displayName;
  device.m_extensionUnit.OpenExtensionUnit(WideDisplayName(m.displayName).c_str());  // result not checked
  m.captureFilter = match.filter;
  m.deviceMoniker = match.moniker;

  // 4. Source filter and its property interfaces.
  hr = m.deviceMoniker->BindToObject(&m.sourceFilter);
  if (FAILED(hr)) return hr;
  m.videoProcAmp = m.sourceFilter->VideoProcAmp();
  m.cameraControl = m.sourceFilter->CameraControl();

  // 5. Capture filter into the graph.
  if (FAILED(m.filterGraph->AddFilter(m.captureFilter, "Cap"))) return E_FAIL;

  // 6-8. Sample grabber: YUY2 video, into the graph.
  hr = CreateSampleGrabber(&m.sampleGrabber);
  if (FAILED(hr)) return hr;
  hr = m.sampleGrabber->SetMediaType(Yuy2VideoMediaType());
  if (FAILED(hr)) return hr;
  hr = m.filterGraph->AddFilter(m.sampleGrabber, "Grabber");
  if (FAILED(hr)) return hr;

  // 9. Capture graph builder.
  std::shared_ptr<CaptureGraphBuilder> builder;
  hr = CreateCaptureGraphBuilder(&builder);
  if (FAILED(hr)) return hr;
  hr = builder->SetFiltergraph(m.filterGraph);
  if (FAILED(hr)) return hr;

  // 10. Stream format (outcome not checked).
  SetStreamFormat(*builder, m.captureFilter);

  // 11. A video-port pin needs the Null Renderer; without one the builder
  // connects its default renderer.
  std::shared_ptr<IBaseFilter> renderer;
  if (SUCCEEDED(builder->FindPin(m.captureFilter, PIN_CATEGORY_VIDEOPORT))) {
    std::shared_ptr<NullRenderer> nullRenderer;
    hr = CreateNullRenderer(&nullRenderer);
    // Without it the stream could not be rendered: the build fails here.
    if (FAILED(hr)) return hr;
    hr = m.filterGraph->AddFilter(nullRenderer, "NULL renderer");
    if (FAILED(hr)) return hr;
    renderer = nullRenderer;
  }

  // 12. Render the stream.
  const GUID attempts[3][2] = {{PIN_CATEGORY_PREVIEW, MEDIATYPE_Interleaved},
                               {PIN_CATEGORY_PREVIEW, MEDIATYPE_Video},
                               {PIN_CATEGORY_CAPTURE, MEDIATYPE_Video}};
  for (const auto& a : attempts) {
    hr = builder->RenderStream(a[0], a[1], m.captureFilter, m.sampleGrabber, renderer);
    if (SUCCEEDED(hr)) break;
  }
  if (FAILED(hr)) return hr;

  // 13. Connected size.
  AM_MEDIA_TYPE connected;
  hr = m.sampleGrabber->GetConnectedMediaType(&connected);
  if (FAILED(hr)) return hr;
  if (connected.formattype != FORMAT_VideoInfo) return E_FAIL;
  device.m_frameWidth = connected.format.bmiHeader.biWidth;
  device.m_frameHeight = connected.format.bmiHeader.biHeight;

  // 14. Continuous BufferCB calls, no sample copies.
  m.sampleGrabber->SetBufferSamples(false);
  m.sampleGrabber->SetOneShot(false);
  m.sampleGrabber->SetCallback(&device, 1);

  // 15. No video window.
  IVideoWindow* window = nullptr;
  if (FAILED(m.filterGraph->QueryVideoWindow(&window)) || !window) return E_FAIL;
  window->put_AutoShow(false);

  // 16. Run.
  IMediaControl* control = nullptr;
  hr = m.filterGraph->QueryMediaControl(&control);
  if (FAILED(hr)) return hr;
  hr = control->Run();
  if (FAILED(hr)) return hr;
  m.running = 1;
  return S_OK;
}

std::int32_t StopCapture(CSampleGrabberCB& device) {
  CaptureGraphMembers& m = device.m_capture;
  if (!m.filterGraph) return E_FAIL;
  IMediaControl* control = nullptr;
  HRESULT hr = m.filterGraph->QueryMediaControl(&control);
  if (FAILED(hr)) return hr;
  hr = control->Stop();
  if (FAILED(hr)) return hr;
  m.running = 0;
  return 1;
}

void TearDownGraph(CSampleGrabberCB& device) {
  CaptureGraphMembers& m = device.m_capture;
  if (m.filterGraph) {
    IMediaControl* control = nullptr;
    if (SUCCEEDED(m.filterGraph->QueryMediaControl(&control))) control->Stop();
    IVideoWindow* window = nullptr;
    if (SUCCEEDED(m.filterGraph->QueryVideoWindow(&window)) && window) {
      window->put_Visible(false);
      window->put_Owner(nullptr);
    }
  }
  // Whatever failed above, the frames must have stopped before the graph
  // objects go: the graph's destructor stops the camera as well.
  m.filterGraph.reset();
  m.sampleGrabber.reset();
  m.captureFilter.reset();
  m.deviceMoniker.reset();
}
