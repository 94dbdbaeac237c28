// The platform backend in use, chosen at run time: the real Linux kernel
// interfaces (V4L2/UVC) unless told to simulate. "Told" means the environment
// variable VELLUM_PLATFORM=sim, a host calling SelectPlatformBackend, or a
// program passing --simulate on to it.
#pragma once

#include "platform/capture_device.h"

enum class PlatformBackend { Linux, Sim };

// The first call reads VELLUM_PLATFORM ("sim" or "linux"; anything else:
// linux) unless a backend was selected before. "sim" also plugs in a
// simulated box (platform/sim/capture_backend_sim.h, EnvironmentScanBox).
PlatformBackend CurrentPlatformBackend();
// Selects the backend and installs its kernel-streaming binder. Call it while
// no device is open.
void SelectPlatformBackend(PlatformBackend backend);
// The capture side of the backend in use.
ICaptureBackend& CurrentCaptureBackend();
// True when argv holds "--simulate".
bool HasSimulateArgument(int argc, const char* const* argv);
