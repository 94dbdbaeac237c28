// CSampleGrabberCB: the sample grabber's callback and the device object of the
// device service. BufferCB turns each YUY2 frame into the luma image, runs the
// enabled decoder modules (linear, QR, Han Xin) and for every symbol found
// beeps, stores the text in the shared result slot and posts it, as its own
// copy, to the scanner window as WM_SCAN_RESULT.
//
// The result text lives in the process-wide result slot (device/device_state.h)
// rather than in this object, so a text survives a device restart and the
// slot can grow for long texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "device/capture_graph_members.h"
#include "device/device_state.h"
#include "device/extension_unit.h"
#include "platform/sample_grabber_callback.h"
#include "platform/win_types.h"

class CSampleGrabberCB : public ISampleGrabberCB {
public:
    static constexpr std::size_t kLumaBufferSize = 1440000;
    static constexpr std::int32_t kMaxFrameWidth = 640;
    static constexpr std::int32_t kMaxFrameHeight = 480;
    static constexpr DWORD kDecoderPauseMs = 50;

    // Works on the process-wide device state and result slot.
    CSampleGrabberCB();
    // Works on the given state and slot (tests).
    CSampleGrabberCB(DeviceState& state, ResultSlot& slot);
    ~CSampleGrabberCB() override;
    CSampleGrabberCB(const CSampleGrabberCB&) = delete;
    CSampleGrabberCB& operator=(const CSampleGrabberCB&) = delete;

    // ISampleGrabberCB. The object is not reference-counted: AddRef gives 2,
    // Release 1; the device service creates and deletes it.
    HRESULT QueryInterface(const IID& iid, void** object) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double sampleTime, IMediaSample* sample) override;
    // One frame: activity write, luma extraction, the enabled decoders with a
    // 50 ms pause after each, the PDF417 pause. S_FALSE after a frame was
    // processed; E_POINTER for a null buffer, a frame size outside
    // 1..640 x 1..480 or a sample shorter than the frame (2 bytes per pixel).
    HRESULT BufferCB(double sampleTime, BYTE* buffer, LONG length) override;

    // Copies the Y bytes (even offsets) of a YUY2 sample into the luma buffer,
    // never past its end. False for a null sample, a bad frame size or a
    // sample shorter than 2 x width x height bytes.
    bool ExtractLuma(const BYTE* sample, LONG length, BYTE** out);

    // Beeper on, pause of the beep time, beeper off.
    void Beep();
    // Stores n bytes in the result slot and posts a copy to the scanner window.
    void StoreAndPost(const char* text, std::int32_t n);

    DeviceState& State() { return m_state; }
    ResultSlot& Slot() { return m_slot; }

    // ---- Frame pipeline and extension unit ----
    ExtensionUnit m_extensionUnit;
    std::int32_t m_beeperState = 0;
    std::int32_t m_ledState = 0;
    // Size of the connected stream; set when the capture graph is built,
    // before the graph runs.
    std::int32_t m_frameWidth = 0;
    std::int32_t m_frameHeight = 0;
    std::unique_ptr<BYTE[]> m_lumaBuffer;  // kLumaBufferSize bytes

    // ---- Capture graph and camera properties ----
    // (device/capture_graph.h, device/camera_properties.h)
    CaptureGraphMembers m_capture;

private:
    // Runs one enabled decoder step: decode, on success beep + store + post,
    // then the 50 ms pause.
    using DecoderRunner = bool (*)(BYTE* pixels, std::int32_t width, std::int32_t height,
                                   char** text, std::int32_t* length);
    void RunStep(DecoderRunner run, BYTE* luma, bool stripLinearPrefix);

    DeviceState& m_state;
    ResultSlot& m_slot;
};
