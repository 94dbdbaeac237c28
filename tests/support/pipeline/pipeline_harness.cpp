/*
 * Runs the grabber without a camera: the constructor opens the simulated chip and registers a
 * message window, and Feed passes one frame to BufferCB and pumps the window so that results land
 * in `delivered` before it returns.
 */
#include "tests/support/pipeline/pipeline_harness.h"

#include "platform/window_messages.h"

namespace vt {

PipelineHarness::PipelineHarness() {
    openResult = grabber.m_extensionUnit.OpenExtensionUnit(MakeSimScanBoxFilter(chip));
    window_ = CreateMessageTarget([this](HWND, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        // The text's length comes in the LPARAM, so embedded zero bytes survive.
        if (message == WM_SCAN_RESULT)
            delivered.emplace_back(reinterpret_cast<const char*>(w), static_cast<std::size_t>(l));
        return 0;
    });
    state.SetScannerWindow(window_);
}

PipelineHarness::~PipelineHarness() { DestroyMessageTarget(window_); }

HRESULT PipelineHarness::Feed(std::vector<uint8_t>& yuy2, int width, int height) {
    grabber.m_frameWidth = width;
    grabber.m_frameHeight = height;
    const HRESULT hr = grabber.BufferCB(0.0, yuy2.data(), static_cast<LONG>(yuy2.size()));
    PumpMessages(window_);
    return hr;
}

}  // namespace vt
