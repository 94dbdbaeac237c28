// One frame through CSampleGrabberCB::BufferCB with every decoder enabled, on
// the simulated scan box and a virtual clock (the pauses cost nothing). Each
// input gets a fresh device state, result slot and grabber.
//
// Input header: width (16 bits, 0..1023), height (16 bits, 0..767), a length
// word and flags; the rest fills the sample, repeating.
//  flags bits 0-1: declared length = 2*w*h exactly (0), 2*w*h minus the word
//                  modulo 4096 (1), plus it (2), or the word itself as a signed
//                  length, capped at 3 000 000 (3);
//  flags bit 2:    a null buffer;
//  flags bit 3:    the rest is luma only (chroma bytes 128).
// The buffer holds exactly the declared length, so any read past it is caught.
#pragma once

#include "device/sample_grabber.h"
#include "platform/clock.h"
#include "platform/sim/sim_scan_chip.h"
#include "platform/sim/virtual_clock.h"
#include "fuzz/fuzz_input.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace fuzz {

inline constexpr int64_t kBufferCbMaxLength = 3000000;

inline void RunBufferCb(const uint8_t* bytes, size_t size) {
    InputReader in(bytes, size);
    const int32_t width = in.U16() % 1024;
    const int32_t height = in.U16() % 768;
    const uint32_t word = in.U32();
    const uint8_t flags = in.U8();
    const int64_t frame = 2 * static_cast<int64_t>(width) * height;
    int64_t declared = frame;
    switch (flags & 3) {
        case 1: declared = frame - word % 4096; break;
        case 2: declared = frame + word % 4096; break;
        case 3: declared = static_cast<int32_t>(word); break;
        default: break;
    }
    if (declared > kBufferCbMaxLength) declared = kBufferCbMaxLength;
    const bool nullBuffer = (flags & 4) != 0;
    std::vector<BYTE> sample(static_cast<size_t>(declared > 0 ? declared : 1));
    const uint8_t* src = in.Rest();
    const size_t n = in.RestSize();
    if (n) {
        if (flags & 8) {
            for (size_t i = 0; i < sample.size(); ++i) sample[i] = (i & 1) ? 128 : src[(i / 2) % n];
        } else {
            for (size_t i = 0; i < sample.size(); ++i) sample[i] = src[i % n];
        }
    }

    VirtualClock clock;
    ScopedClock scopedClock(clock);
    DeviceState state;
    ResultSlot slot;
    for (auto* flag : {&state.linearFlag, &state.qrFlag, &state.hanXinFlag, &state.pdf417Flag})
        DeviceState::Set(*flag, 1);
    DeviceState::Set(state.beepTime, 10);
    CSampleGrabberCB grabber(state, slot);
    auto chip = std::make_shared<SimScanChip>(0x3450, 2);
    if (grabber.m_extensionUnit.OpenExtensionUnit(MakeSimScanBoxFilter(chip)) != S_OK) std::abort();
    grabber.m_frameWidth = width;
    grabber.m_frameHeight = height;

    const HRESULT hr = grabber.BufferCB(0.0, nullBuffer ? nullptr : sample.data(), static_cast<LONG>(declared));
    const bool acceptable = !nullBuffer && width >= 1 && width <= CSampleGrabberCB::kMaxFrameWidth && height >= 1 &&
                            height <= CSampleGrabberCB::kMaxFrameHeight && declared >= frame;
    if (hr != (acceptable ? S_FALSE : E_POINTER)) std::abort();
    if (!acceptable && (clock.TotalSlept() != 0 || slot.HasNewResult())) std::abort();  // rejected, yet worked on
    if (acceptable) {
        // A 50 ms pause after each of the four enabled decoders, plus the beeps.
        std::uint64_t pauses = 0;
        for (DWORD ms : clock.Sleeps()) pauses += ms == CSampleGrabberCB::kDecoderPauseMs;
        if (pauses < 4) std::abort();
        if (slot.HasNewResult() && slot.StoredLength() < 0) std::abort();
    }
}

}  // namespace fuzz
