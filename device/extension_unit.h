// The scan box's vendor extension unit: single 8-bit chip registers read and
// written through one kernel-streaming property, and the beeper, LED and
// activity register built on them.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/kernel_streaming.h"
#include "platform/scan_box_registers.h"
#include "platform/win_types.h"

// What every operation returns while the control is closed (nothing is sent).
constexpr HRESULT EXTENSION_UNIT_CLOSED = static_cast<HRESULT>(ERROR_INVALID_HANDLE);
// The open is refused when the filter has no vendor topology node.
constexpr HRESULT EXTENSION_UNIT_NO_NODE = HRESULT_FROM_WIN32(ERROR_NOT_FOUND);

class ExtensionUnit {
public:
    ExtensionUnit();

    // Binds the capture device named by its moniker display name
    // (BindKsFilter) and opens the control on it.
    HRESULT OpenExtensionUnit(const wchar_t* displayName);
    // Opens on an already bound filter: keeps its control, finds the
    // vendor node and reads the chip id. Of several vendor nodes the first
    // that answers the chip-id read in the box's property set is taken (the
    // first of them when none does). Returns the result of the
    // second chip-id read. On a failure before the chip-id reads the control
    // stays closed.
    HRESULT OpenExtensionUnit(const KsFilterInterfaces& filter);
    HRESULT CloseExtensionUnit();  // always 0

    HRESULT ReadRegister(WORD reg, WORD* value);
    HRESULT WriteRegister(WORD reg, BYTE value);
    // write: *state nonzero switches on, 0 off. read: *state := 1 when the
    // output reads 0x22, else 0. E_POINTER for a null state.
    HRESULT AccessBeeper(bool write, std::int32_t* state);
    HRESULT AccessLed(bool write, std::int32_t* state);
    HRESULT SetActive(bool active);

    bool IsOpen() const;
    const GUID& PropertySet() const { return propertySet_; }
    ULONG NodeId() const { return nodeId_.load(std::memory_order_relaxed); }
    WORD ChipId() const { return chipId_.load(std::memory_order_relaxed); }

private:
    std::shared_ptr<IKsControl> Control() const;
    HRESULT SendRequest(const std::shared_ptr<IKsControl>& control, ULONG flags, BYTE* block);
    HRESULT AccessOutput(WORD reg, bool write, std::int32_t* state);

    const GUID propertySet_;
    mutable std::mutex controlMutex_;  // guards only the pointer, never a request
    std::shared_ptr<IKsControl> control_;
    std::atomic<ULONG> nodeId_{0};
    std::atomic<WORD> chipId_{0};  // 0 until read
};
