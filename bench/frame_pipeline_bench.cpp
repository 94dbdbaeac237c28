// Per-frame cost of the pipeline outside the decoders: luma extraction, the
// whole BufferCB with no decoder enabled, and a text message's copy, post and
// dispatch.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "device/sample_grabber.h"
#include "platform/sim/sim_scan_chip.h"
#include "platform/window_messages.h"

namespace {

// Builds 640 x 480 pixels at two bytes each, 614400 bytes in all. Odd bytes stay 0x80; even bytes
// hold i * 7 modulo 256, so i = 36 gives 252 and i = 38 wraps to 10.
std::vector<BYTE> Frame() {
    std::vector<BYTE> frame(640 * 480 * 2, 0x80);
    for (std::size_t i = 0; i < frame.size(); i += 2) frame[i] = static_cast<BYTE>(i * 7);
    return frame;
}

void BM_ExtractLuma(benchmark::State& st) {
    DeviceState state;
    ResultSlot slot;
    CSampleGrabberCB grabber(state, slot);
    // The size is set by hand and must match Frame(): 640 * 480 * 2 is the length passed to the
    // call.
    grabber.m_frameWidth = 640;
    grabber.m_frameHeight = 480;
    std::vector<BYTE> frame = Frame();
    for (auto _ : st) {
        BYTE* luma = nullptr;
        benchmark::DoNotOptimize(grabber.ExtractLuma(frame.data(), static_cast<LONG>(frame.size()), &luma));
        benchmark::DoNotOptimize(luma[1000]);
    }
    // Counts input bytes, two per pixel, not the luma bytes produced.
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations()) * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_ExtractLuma);

void BM_BufferCBNoDecoders(benchmark::State& st) {
    DeviceState state;
    ResultSlot slot;
    CSampleGrabberCB grabber(state, slot);
    auto chip = std::make_shared<SimScanChip>();
    grabber.m_extensionUnit.OpenExtensionUnit(MakeSimScanBoxFilter(chip));
    grabber.m_frameWidth = 640;
    grabber.m_frameHeight = 480;
    std::vector<BYTE> frame = Frame();
    for (auto _ : st) {
        benchmark::DoNotOptimize(grabber.BufferCB(0.0, frame.data(), static_cast<LONG>(frame.size())));
        // The chip's write records pile up across iterations; dropping them past 10000 bounds
        // memory. The check itself is inside the timed loop.
        if (chip->Writes().size() > 10000) chip->ClearRecords();
    }
}
BENCHMARK(BM_BufferCBNoDecoders);

void BM_PostAndDispatchText(benchmark::State& st) {
    std::size_t seen = 0;
    // The handler holds seen by reference, so the target has to be destroyed before this function
    // returns.
    HWND hwnd = CreateMessageTarget([&](HWND, UINT, WPARAM, LPARAM l) -> LRESULT {
        seen += static_cast<std::size_t>(l);
        return 0;
    });
    const std::string text(static_cast<std::size_t>(st.range(0)), 'x');
    for (auto _ : st) {
        PostTextMessage(hwnd, WM_SCAN_RESULT, text.data(), static_cast<std::int32_t>(text.size()));
        // Pumping after each post runs the handler and keeps messages from piling up in the queue
        // between iterations.
        PumpMessages(hwnd);
    }
    benchmark::DoNotOptimize(seen);
    DestroyMessageTarget(hwnd);
}
BENCHMARK(BM_PostAndDispatchText)->Arg(16)->Arg(2000);

}  // namespace
