// Test support: the frame pipeline on its own, as the streaming thread drives
// it: a CSampleGrabberCB with the simulated scan-box chip as its extension
// unit, a virtual clock (the 50 ms and beep pauses cost nothing) and a
// scanner window that records every WM_SCAN_RESULT text.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/sample_grabber.h"
#include "platform/clock.h"
#include "platform/sim/sim_scan_chip.h"
#include "platform/sim/virtual_clock.h"
#include "tests/support/symbol_render.h"

namespace vt {

class PipelineHarness {
public:
    PipelineHarness();
    ~PipelineHarness();
    PipelineHarness(const PipelineHarness&) = delete;
    PipelineHarness& operator=(const PipelineHarness&) = delete;

    // Runs one YUY2 frame of the given size through BufferCB, then dispatches
    // the scanner window's messages.
    HRESULT Feed(std::vector<uint8_t>& yuy2, int width, int height);

    VirtualClock clock;
    ScopedClock scopedClock{clock};
    DeviceState state;
    ResultSlot slot;
    CSampleGrabberCB grabber{state, slot};
    std::shared_ptr<SimScanChip> chip = std::make_shared<SimScanChip>(0x3450, 2);
    HRESULT openResult = E_FAIL;         // the extension unit's open
    std::vector<std::string> delivered;  // WM_SCAN_RESULT texts, in order

private:
    HWND window_ = nullptr;
};

}  // namespace vt
