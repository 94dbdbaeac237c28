// Camera discovery and the capture graph: finds the scan box's camera among
// the video-input devices, builds camera -> sample grabber -> renderer with
// the device object as the grabber's callback, runs it, stops it and tears it
// down.
#pragma once

#include <cstdint>
#include <string>

#include "device/sample_grabber.h"
#include "platform/win_types.h"

// The identity searched for in display names (case-sensitive, after the
// first character).
inline constexpr char kScanBoxIdentity[] = "vid_0bc9&pid_cb02";

// True when the display name carries the identity at a position after the first.
bool DisplayNameIsScanBox(const std::string& displayName);

// 1 when the box's camera is among the video-input devices, else -1. A
// device that cannot be bound before the box ends the search with -1.
std::int32_t FindScanBoxCamera();

// Builds and runs the graph for the device object; 0 on success, else the
// failing step's HRESULT. When the box's camera is not found it sets
// m_capture.searchFailed, and the caller sends WM_DEVICE_OPEN_FAILED to the
// scanner window once it holds no lock. Whatever an earlier failed build
// left is released first.
HRESULT BuildCaptureGraph(CSampleGrabberCB& device);

// Stops the graph: 1 on success (running flag := 0), else the failing
// HRESULT. Returns only after BufferCB has been left for good.
std::int32_t StopCapture(CSampleGrabberCB& device);

// Stops, hides the video window and releases the graph objects.
void TearDownGraph(CSampleGrabberCB& device);
