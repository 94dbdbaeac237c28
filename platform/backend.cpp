/*
 * Keeps the process-wide choice of capture backend behind one mutex. SelectPlatformBackend sets it
 * explicitly; otherwise the first CurrentPlatformBackend call settles it from the environment.
 * Both go through Choose, which installs the matching kernel-streaming binder along with the
 * choice.
 */
#include "platform/backend.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/kernel_streaming.h"
#include "platform/linux/capture_backend_linux.h"
#include "platform/sim/capture_backend_sim.h"

namespace {

std::mutex g_mutex;
// Tells a deliberate choice of Linux from the initial value of g_backend, so the environment
// cannot override an earlier selection.
bool g_chosen = false;
PlatformBackend g_backend = PlatformBackend::Linux;

ICaptureBackend& BackendFor(PlatformBackend b) {
  if (b == PlatformBackend::Sim) return vellum::sim::SimCaptureBackend::Instance();
  return vellum::platform::linux_backend::LinuxCaptureBackend::Instance();
}

// Caller holds g_mutex.
void Choose(PlatformBackend b) {
  g_backend = b;
  g_chosen = true;
  InstallKsFilterBinder(BackendFor(b).KsBinder());
}

}  // namespace

PlatformBackend CurrentPlatformBackend() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_chosen) {
    const char* env = std::getenv("VELLUM_PLATFORM");
    const bool simulate = env && std::strcmp(env, "sim") == 0;
    Choose(simulate ? PlatformBackend::Sim : PlatformBackend::Linux);
    // g_mutex is still held and is not recursive, so nothing called from here may come back to
    // CurrentPlatformBackend or SelectPlatformBackend.
    if (simulate) vellum::sim::PlugEnvironmentScanBox();
  }
  return g_backend;
}

void SelectPlatformBackend(PlatformBackend backend) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Choose(backend);
}

ICaptureBackend& CurrentCaptureBackend() { return BackendFor(CurrentPlatformBackend()); }

bool HasSimulateArgument(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && std::strcmp(argv[i], "--simulate") == 0) return true;
  return false;
}
