// Failures that tests can plant in the capture layer's own objects (filter
// graph, sample grabber, capture graph builder, renderers), to see that every
// step of a graph build reports and cleans up. A planted failure holds until
// it is cleared. Thread-safe.
#pragma once

#include "platform/win_types.h"

enum class CaptureStep {
  CreateFilterGraph,
  CreateSampleGrabber,
  CreateCaptureGraphBuilder,
  CreateNullRenderer,
  AddCaptureFilter,   // AddFilter under the name "Cap"
  AddGrabberFilter,   // AddFilter under the name "Grabber"
  AddRendererFilter,  // AddFilter under any other name
  SetMediaType,
  SetFiltergraph,
  RenderStream,
  GetConnectedMediaType,
  QueryVideoWindow,
  QueryMediaControl,
  Run,
  Stop,
  kCount
};

// hr S_OK clears the failure of that step.
void SetCaptureFault(CaptureStep step, HRESULT hr);
void ClearCaptureFaults();
// The planted failure of a step, S_OK when none.
HRESULT CaptureFault(CaptureStep step);
