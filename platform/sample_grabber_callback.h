// The sample grabber's callback interface: the capture graph calls BufferCB on
// its streaming thread with each frame's bytes.
#pragma once

#include "platform/win_types.h"

class IMediaSample;  // never used: the grabber is set to call BufferCB

// {0579154A-2B53-4994-B0D0-E773148EFF85}
constexpr IID IID_ISampleGrabberCB = {
    0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};
// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown = {
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class ISampleGrabberCB {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT SampleCB(double sampleTime, IMediaSample* sample) = 0;
    virtual HRESULT BufferCB(double sampleTime, BYTE* buffer, LONG length) = 0;
    virtual ~ISampleGrabberCB() = default;
};
