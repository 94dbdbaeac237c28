/*
 * Keeps one atomic HRESULT per capture step, so a failure can be planted on one thread and read on
 * another without a lock.
 */
#include "platform/capture_faults.h"

#include <array>
#include <atomic>

namespace {
// Zero-initialised, which is S_OK, so no step fails until a fault is planted.
std::array<std::atomic<HRESULT>, static_cast<size_t>(CaptureStep::kCount)> g_faults{};
}

void SetCaptureFault(CaptureStep step, HRESULT hr) {
  // Relaxed order is enough because each slot stands alone and publishes no other data.
  g_faults[static_cast<size_t>(step)].store(hr, std::memory_order_relaxed);
}

void ClearCaptureFaults() {
  for (auto& f : g_faults) f.store(S_OK, std::memory_order_relaxed);
}

HRESULT CaptureFault(CaptureStep step) {
  return g_faults[static_cast<size_t>(step)].load(std::memory_order_relaxed);
}
