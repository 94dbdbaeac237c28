// The scan box's camera chip as a kernel-streaming control: a register file of
// 64 Ki 8-bit registers speaking the box's register protocol on one
// vendor topology node. It checks every request's layout, records
// every register write (and so every beeper, LED and activity write) and can
// be made to fail. Thread-safe: the streaming thread and export threads send
// requests concurrently.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel_streaming.h"
#include "platform/scan_box_registers.h"

struct RegisterWrite {
    WORD reg;
    BYTE value;
    bool operator==(const RegisterWrite& other) const = default;
};

class SimScanChip : public IKsControl {
public:
    explicit SimScanChip(WORD chipId = 0x3450, ULONG nodeId = 2);

    HRESULT KsProperty(const void* property, ULONG propertyLength, void* data, ULONG dataLength,
                       ULONG* bytesReturned) override;

    void SetChipId(WORD chipId);  // registers 0xB00B (high) and 0xB00A (low)
    WORD ChipId() const;
    ULONG NodeId() const { return nodeId_; }
    BYTE Register(WORD reg) const;
    void SetRegister(WORD reg, BYTE value);  // not recorded as a write

    // Every request fails with hr from now on (S_OK: requests succeed again).
    void SetFailure(HRESULT hr);
    // Only get requests, or only set requests, fail with hr (S_OK: clear).
    void SetGetFailure(HRESULT hr);
    void SetSetFailure(HRESULT hr);

    std::vector<RegisterWrite> Writes() const;
    // Values written to the beeper register of this chip's identity, the LED
    // and the activity register, in order.
    std::vector<BYTE> BeeperWrites() const;
    std::vector<BYTE> LedWrites() const;
    std::vector<BYTE> ActivityWrites() const;
    bool BeeperOn() const;
    bool LedOn() const;
    std::size_t RequestCount() const;  // every KsProperty call, refused ones included
    void ClearRecords();

private:
    std::vector<BYTE> WritesTo(WORD reg) const;

    mutable std::mutex mutex_;
    const ULONG nodeId_;
    std::array<BYTE, 65536> registers_{};
    WORD latched_ = 0;  // register named by the last read command
    HRESULT failure_ = S_OK;
    HRESULT getFailure_ = S_OK;
    HRESULT setFailure_ = S_OK;
    std::vector<RegisterWrite> writes_;
    std::size_t requests_ = 0;
};

// A filter topology: node types by index, optionally failing reads.
class SimKsTopology : public IKsTopologyInfo {
public:
    explicit SimKsTopology(std::vector<GUID> nodeTypes);
    HRESULT get_NumNodes(DWORD* count) override;
    HRESULT get_NodeType(DWORD index, GUID* nodeType) override;

    void FailNodeCount(HRESULT hr);      // S_OK: clear
    void FailNodeType(DWORD index);      // reading that node's type fails

private:
    std::mutex mutex_;
    std::vector<GUID> nodeTypes_;
    HRESULT countFailure_ = S_OK;
    std::set<DWORD> failingNodes_;
};

// A node type that is not a vendor node (a camera terminal).
extern const GUID SIM_NODE_TYPE_CAMERA_TERMINAL;
// The usual topology of the scan box's camera: terminal, processing unit, then
// the vendor extension-unit node at index chip.NodeId().
KsFilterInterfaces MakeSimScanBoxFilter(const std::shared_ptr<SimScanChip>& chip);

// Binds display names to simulated filters.
class SimKsFilterBinder : public KsFilterBinder {
public:
    HRESULT BindFilter(const std::wstring& displayName, KsFilterInterfaces* out) override;
    void Add(const std::wstring& displayName, KsFilterInterfaces filter);
    void Remove(const std::wstring& displayName);

private:
    std::mutex mutex_;
    std::map<std::wstring, KsFilterInterfaces> filters_;
};
