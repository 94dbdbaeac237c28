// Process-wide state behind the exported device interface (device object,
// start status and the stored-only settings), for the application and tests
// built into the same program. Hosts use device/include/vellum/vellum.h.
#pragma once

#include <cstdint>

#include "device/sample_grabber.h"

// The started (or partly started) device object; null while none exists.
CSampleGrabberCB* CurrentDeviceObject();
// 1 while no device is started; after StartDevice the graph build's result.
std::int32_t CurrentStartStatus();
std::int32_t DataMatrixSetting();
std::int32_t ColorSetting();
std::int32_t MirrorSetting();

