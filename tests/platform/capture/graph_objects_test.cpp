// The backend-neutral graph objects: the grabber's callback modes, the
// builder's checks and the planted failures.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/backend.h"
#include "platform/capture_faults.h"
#include "platform/capture_graph_objects.h"
#include "platform/sim/capture_camera.h"

namespace {

// Stands in for a COM callback that lives on the test's stack. AddRef and Release return constants
// and free nothing, so a grabber that releases it cannot destroy it. The counters are atomic
// because a running graph may call in from the camera's thread while the test owns the object.
class CountingCallback : public ISampleGrabberCB {
 public:
  HRESULT QueryInterface(const IID&, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample*) override {
    ++samples;
    return 0;
  }
  HRESULT BufferCB(double, BYTE*, LONG length) override {
    ++buffers;
    lastLength = length;
    return 0;
  }
  std::atomic<int> samples{0};
  std::atomic<int> buffers{0};
  std::atomic<LONG> lastLength{0};
};

TEST(SampleGrabberCallback, DeliversToTheChosenEntryAndOnceInOneShot) {
  SampleGrabber grabber;
  CountingCallback cb;
  BYTE frame[8] = {};
  ASSERT_EQ(grabber.SetCallback(&cb, 1), S_OK);
  grabber.OnFrame(0, frame, 8);
  grabber.OnFrame(0, frame, 8);
  EXPECT_EQ(cb.buffers.load(), 2);
  EXPECT_EQ(cb.lastLength.load(), 8);
  // Mode 0 sends frames to SampleCB and mode 1 to BufferCB, so this frame raises samples to 1 and
  // leaves buffers at 2.
  ASSERT_EQ(grabber.SetCallback(&cb, 0), S_OK);
  grabber.OnFrame(0, frame, 8);
  EXPECT_EQ(cb.samples.load(), 1);
  // Only the two entry modes exist; any other number must be refused, not mapped to one of them.
  EXPECT_EQ(grabber.SetCallback(&cb, 2), E_INVALIDARG);
  grabber.SetCallback(&cb, 1);
  grabber.SetOneShot(true);
  grabber.SetConnected(nullptr);
  grabber.OnFrame(0, frame, 8);
  grabber.OnFrame(0, frame, 8);
  // Two frames came before one-shot was set and only the first of the last two gets through, so
  // the count is 3 and not 4.
  EXPECT_EQ(cb.buffers.load(), 3);
}

TEST(CaptureGraphBuilderChecks, FiltersMustBeInTheGraphAndTypesMustMatch) {
  auto camera = std::make_shared<vellum::sim::SimCamera>(vellum::sim::SimCameraConfig{});
  std::shared_ptr<FilterGraph> graph;
  std::shared_ptr<SampleGrabber> grabber;
  std::shared_ptr<CaptureGraphBuilder> builder;
  ASSERT_EQ(CreateFilterGraph(&graph), S_OK);
  ASSERT_EQ(CreateSampleGrabber(&grabber), S_OK);
  ASSERT_EQ(CreateCaptureGraphBuilder(&builder), S_OK);
  ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);
  grabber->SetMediaType(Yuy2VideoMediaType());
  // Both filters exist but neither has been added to the graph yet, so rendering must fail before
  // any connection is tried.
  EXPECT_EQ(builder->RenderStream(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, camera, grabber, nullptr), VFW_E_NOT_IN_GRAPH);
  ASSERT_EQ(graph->AddFilter(camera, "Cap"), S_OK);
  EXPECT_EQ(graph->AddFilter(camera, "Cap again"), E_INVALIDARG);
  ASSERT_EQ(graph->AddFilter(grabber, "Grabber"), S_OK);
  // Membership alone is not enough to run: the camera and the grabber are in the graph here but
  // not yet connected.
  EXPECT_EQ(graph->Run(), VFW_E_NOT_CONNECTED);
  // The camera offers no preview pin. The refused attempt must leave the graph usable, since the
  // capture pin is rendered next with the same filters.
  EXPECT_EQ(builder->RenderStream(PIN_CATEGORY_PREVIEW, MEDIATYPE_Video, camera, grabber, nullptr), VFW_E_NOT_FOUND);
  ASSERT_EQ(builder->RenderStream(PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, camera, grabber, nullptr), S_OK);
  // Passing nullptr as the last filter makes the builder end the stream in a video renderer.
  EXPECT_TRUE(graph->hasVideoRenderer());
  AM_MEDIA_TYPE connected;
  ASSERT_EQ(grabber->GetConnectedMediaType(&connected), S_OK);
  EXPECT_EQ(connected.format.bmiHeader.biWidth, 640);
  // The requested type takes part in the connection, so it can no longer be changed once the
  // grabber is connected.
  EXPECT_EQ(grabber->SetMediaType(Yuy2VideoMediaType()), VFW_E_WRONG_STATE);
  CountingCallback cb;
  grabber->SetCallback(&cb, 1);
  ASSERT_EQ(graph->Run(), S_OK);
  ASSERT_TRUE(camera->WaitForFrames(2, 2000));
  ASSERT_EQ(graph->Stop(), S_OK);
  const int frames = cb.buffers.load();
  // This is a lower bound because the camera may deliver further frames between the end of the
  // wait and Stop.
  EXPECT_GE(frames, 2);
  // A YUY2 frame takes two bytes per pixel: 640 * 480 * 2 = 614400.
  EXPECT_EQ(cb.lastLength.load(), 614400);
}

TEST(CaptureFaults, PlantedFailuresHoldUntilCleared) {
  // The lambdas capture nothing, so they convert to plain function pointers. Each one drops the
  // object it creates and hands back only the result code.
  const struct {
    CaptureStep step;
    HRESULT (*attempt)();
  } cases[] = {
      {CaptureStep::CreateFilterGraph, [] { std::shared_ptr<FilterGraph> g; return CreateFilterGraph(&g); }},
      {CaptureStep::CreateSampleGrabber, [] { std::shared_ptr<SampleGrabber> g; return CreateSampleGrabber(&g); }},
      {CaptureStep::CreateCaptureGraphBuilder,
       [] { std::shared_ptr<CaptureGraphBuilder> b; return CreateCaptureGraphBuilder(&b); }},
      {CaptureStep::CreateNullRenderer, [] { std::shared_ptr<NullRenderer> r; return CreateNullRenderer(&r); }},
  };
  const HRESULT planted = MakeHresult(0x8004ABCDu);
  for (const auto& c : cases) {
    SetCaptureFault(c.step, planted);
    EXPECT_EQ(c.attempt(), planted);
    // The second attempt shows that a planted failure is not used up by the first one. It lasts
    // until S_OK is planted for the same step.
    EXPECT_EQ(c.attempt(), planted);
    SetCaptureFault(c.step, S_OK);
    EXPECT_EQ(c.attempt(), S_OK);
  }
  SetCaptureFault(CaptureStep::RenderStream, planted);
  // Clears every step at once. RenderStream is used here because the table above does not cover
  // it.
  ClearCaptureFaults();
  EXPECT_EQ(CaptureFault(CaptureStep::RenderStream), S_OK);
}

TEST(BackendChoice, SimulateArgument) {
  const char* with[] = {"prog", "--x", "--simulate", "a.png"};
  // Neither string equals --simulate: one is longer and the other lacks the dashes, so a prefix or
  // substring match would fail this test.
  const char* without[] = {"prog", "--simulated", "simulate"};
  EXPECT_TRUE(HasSimulateArgument(4, with));
  EXPECT_FALSE(HasSimulateArgument(3, without));
  // The count limits the search: with 1, only "prog" is looked at although the array holds the
  // switch.
  EXPECT_FALSE(HasSimulateArgument(1, with));
  SelectPlatformBackend(PlatformBackend::Sim);
  EXPECT_EQ(CurrentPlatformBackend(), PlatformBackend::Sim);
  SelectPlatformBackend(PlatformBackend::Linux);
  EXPECT_EQ(CurrentPlatformBackend(), PlatformBackend::Linux);
  // The choice is process-wide, so the test leaves the simulation selected for whatever runs after
  // it.
  SelectPlatformBackend(PlatformBackend::Sim);
}

}  // namespace
