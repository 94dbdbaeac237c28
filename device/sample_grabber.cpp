#include "device/sample_grabber.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "device/decoder_wrappers.h"
#include "platform/clock.h"
#include "platform/window_messages.h"

CSampleGrabberCB::CSampleGrabberCB() : CSampleGrabberCB(SharedDeviceState(), SharedResultSlot()) {}

CSampleGrabberCB::CSampleGrabberCB(DeviceState& state, ResultSlot& slot)
    : m_lumaBuffer(new (std::nothrow) BYTE[kLumaBufferSize]()), m_state(state), m_slot(slot) {}

CSampleGrabberCB::~CSampleGrabberCB() = default;

HRESULT CSampleGrabberCB::QueryInterface(const IID& iid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (iid == IID_ISampleGrabberCB || iid == IID_IUnknown) {
        *object = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CSampleGrabberCB::SampleCB(double, IMediaSample*) { return 0; }

bool CSampleGrabberCB::ExtractLuma(const BYTE* sample, LONG length, BYTE** out) {
    if (out != nullptr) *out = nullptr;
    if (sample == nullptr || out == nullptr || !m_lumaBuffer) return false;
    if (m_frameWidth < 1 || m_frameWidth > kMaxFrameWidth || m_frameHeight < 1 || m_frameHeight > kMaxFrameHeight)
        return false;
    // A short sample would leave the previous frame's rows in the buffer and
    // decode (and type) the previous symbol again.
    const std::size_t frameBytes = 2u * static_cast<std::size_t>(m_frameWidth) * static_cast<std::size_t>(m_frameHeight);
    if (length < 0 || static_cast<std::size_t>(length) < frameBytes) return false;

    const auto total = static_cast<std::size_t>(length);
    // Y bytes sit at even offsets; never copy past the luma buffer's end.
    const std::size_t count = std::min((total + 1) / 2, kLumaBufferSize);
    BYTE* luma = m_lumaBuffer.get();
    for (std::size_t i = 0; i < count; ++i) luma[i] = sample[2 * i];
    *out = luma;
    return true;
}

void CSampleGrabberCB::Beep() {
    m_beeperState = 1;
    m_extensionUnit.AccessBeeper(true, &m_beeperState);
    m_state.PauseForBeep();  // the beep time, at most 5 s, ended early by a stop
    m_beeperState = 0;
    m_extensionUnit.AccessBeeper(true, &m_beeperState);
}

void CSampleGrabberCB::StoreAndPost(const char* text, std::int32_t n) {
    m_slot.Store(text, n);
    // Each message carries its own copy, released after its handler ran, when
    // the post fails (no scanner window) or when the queue is destroyed.
    PostTextMessage(m_state.ScannerWindow(), WM_SCAN_RESULT, text, n);
}

void CSampleGrabberCB::RunStep(DecoderRunner run, BYTE* luma, bool stripLinearPrefix) {
    char* text = nullptr;
    std::int32_t length = 0;
    if (run(luma, m_frameWidth, m_frameHeight, &text, &length)) {
        Beep();
        const char* stored = text;
        std::int32_t n = length;
        if (stripLinearPrefix && n >= 3 && text[0] == ']' && text[1] == 'C' && (text[2] == '0' || text[2] == '1')) {
            stored += 3;
            n -= 3;
        }
        StoreAndPost(stored, n);
    }
    Sleep(kDecoderPauseMs);
    std::free(text);
}

HRESULT CSampleGrabberCB::BufferCB(double, BYTE* buffer, LONG length) {
    m_extensionUnit.SetActive(true);
    if (buffer == nullptr) return E_POINTER;
    BYTE* luma = nullptr;
    if (!ExtractLuma(buffer, length, &luma)) return E_POINTER;

    if (DeviceState::Get(m_state.linearFlag) != 0) RunStep(&RunLinearDecoder, luma, true);
    if (DeviceState::Get(m_state.qrFlag) != 0) RunStep(&RunQrDecoder, luma, false);
    if (DeviceState::Get(m_state.hanXinFlag) != 0) RunStep(&RunHanXinDecoder, luma, false);
    if (DeviceState::Get(m_state.dataMatrixFlag) != 0) RunStep(&RunDataMatrixDecoder, luma, false);
    if (DeviceState::Get(m_state.pdf417Flag) != 0) Sleep(kDecoderPauseMs);
    return S_FALSE;
}
