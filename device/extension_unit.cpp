/*
 * Drives the scan chip by sending four-byte register commands to one topology node of a
 * kernel-streaming filter. Opening chooses that node and stores the chip id; beeper, LED and
 * activity calls then all end in ReadRegister or WriteRegister, which share SendRequest. Each
 * request works on its own shared_ptr copy of the control, so a close on another thread cannot
 * destroy the control while a request is running.
 */
#include "device/extension_unit.h"

#include <cstring>
#include <vector>

ExtensionUnit::ExtensionUnit() : propertySet_(SCAN_BOX_PROPERTY_SET) {}

HRESULT ExtensionUnit::OpenExtensionUnit(const wchar_t* displayName) {
    if (displayName == nullptr) return E_POINTER;
    KsFilterInterfaces filter;
    HRESULT hr = BindKsFilter(displayName, &filter);
    // A success code other than S_OK, such as S_FALSE, is turned into E_FAIL, so a caller testing
    // with FAILED still sees that nothing was opened.
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    return OpenExtensionUnit(filter);
}

HRESULT ExtensionUnit::OpenExtensionUnit(const KsFilterInterfaces& filter) {
    if (!filter.control || !filter.topology) return E_NOINTERFACE;

    DWORD count = 0;
    HRESULT hr = filter.topology->get_NumNodes(&count);
    if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
    std::vector<ULONG> vendorNodes;
    for (DWORD i = 0; i < count; ++i) {
        GUID type{};
        if (filter.topology->get_NodeType(i, &type) != S_OK) continue;  // unreadable node: skipped
        if (type == KSNODETYPE_DEV_SPECIFIC) vendorNodes.push_back(i);
    }
    // Without a vendor node every request would go to an unset node:
    // refuse the open and leave the control closed.
    if (vendorNodes.empty()) return EXTENSION_UNIT_NO_NODE;

    // A camera may carry other vendors' extension units before the box's.
    // Only the box's unit answers a request in its property set, so the chip
    // identity is read from each vendor node in turn until one answers; a
    // request to a unit of another set is refused without reaching the
    // device. When none answers, the first vendor node is kept.
    {
        // The control and a node must be in place before the chip-id reads, because ReadRegister
        // fetches both from the members. IsOpen is therefore already true while the nodes are
        // being tried.
        std::lock_guard<std::mutex> lock(controlMutex_);
        control_ = filter.control;
        nodeId_ = vendorNodes.front();
    }
    WORD value = 0;
    // Starts from the id already held, so the stored id stays unchanged when neither read
    // succeeds.
    WORD chip = ChipId();
    bool highRead = false;
    for (ULONG node : vendorNodes) {
        {
            std::lock_guard<std::mutex> lock(controlMutex_);
            nodeId_ = node;
        }
        value = 0;
        if (ReadRegister(REG_CHIP_ID_HIGH, &value) == S_OK) {
            highRead = true;
            break;
        }
    }
    if (highRead) {
        // Each read yields one byte: a high byte 0x34 gives 0x3400, and a low byte 0x50 then makes
        // it 0x3450.
        chip = static_cast<WORD>(value << 8);
    } else {
        // The loop leaves the last node tried selected, so the first is put back before the low
        // byte is read.
        std::lock_guard<std::mutex> lock(controlMutex_);
        nodeId_ = vendorNodes.front();
    }
    value = 0;
    hr = ReadRegister(REG_CHIP_ID_LOW, &value);
    if (hr == S_OK) chip = static_cast<WORD>(chip | value);
    chipId_.store(chip, std::memory_order_relaxed);
    // A failed low-byte read is reported, yet the control stays open.
    return hr;
}

HRESULT ExtensionUnit::CloseExtensionUnit() {
    // Declared outside the locked block so that dropping the last reference happens after the
    // mutex is free. A repeated close just swaps two null pointers.
    std::shared_ptr<IKsControl> released;
    {
        std::lock_guard<std::mutex> lock(controlMutex_);
        released.swap(control_);
    }
    return 0;
}

bool ExtensionUnit::IsOpen() const { return Control() != nullptr; }

std::shared_ptr<IKsControl> ExtensionUnit::Control() const {
    std::lock_guard<std::mutex> lock(controlMutex_);
    return control_;
}

HRESULT ExtensionUnit::SendRequest(const std::shared_ptr<IKsControl>& control, ULONG flags, BYTE* block) {
    KSP_NODE request{};
    request.Property.Set = propertySet_;
    request.Property.Id = SCAN_BOX_REGISTER_PROPERTY;
    request.Property.Flags = flags;
    request.NodeId = NodeId();
    request.Reserved = 0;
    ULONG returned = 0;
    return control->KsProperty(&request, sizeof request, block, 4, &returned);
}

// A read takes two requests: the SET carries the command and register address, the GET brings the
// data back in byte 3 of the same block. *value is written only when both return S_OK.
HRESULT ExtensionUnit::ReadRegister(WORD reg, WORD* value) {
    std::shared_ptr<IKsControl> control = Control();
    if (!control) return EXTENSION_UNIT_CLOSED;
    if (value == nullptr) return E_POINTER;
    // The address goes low byte first: register 0x1234 is sent as 0x34, 0x12.
    BYTE block[4] = {SCAN_BOX_COMMAND_READ, static_cast<BYTE>(reg & 0xFF), static_cast<BYTE>(reg >> 8), 0};
    HRESULT hr = SendRequest(control, KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY, block);
    if (hr != S_OK) return hr;
    hr = SendRequest(control, KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY, block);
    if (hr == S_OK) *value = block[3];
    return hr;
}

HRESULT ExtensionUnit::WriteRegister(WORD reg, BYTE value) {
    std::shared_ptr<IKsControl> control = Control();
    if (!control) return EXTENSION_UNIT_CLOSED;
    BYTE block[4] = {SCAN_BOX_COMMAND_WRITE, static_cast<BYTE>(reg & 0xFF), static_cast<BYTE>(reg >> 8), value};
    return SendRequest(control, KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY, block);
}

HRESULT ExtensionUnit::AccessOutput(WORD reg, bool write, std::int32_t* state) {
    // Tested before the null check, so a closed control is reported as closed even when state is
    // null.
    if (!IsOpen()) return EXTENSION_UNIT_CLOSED;
    if (state == nullptr) return E_POINTER;
    if (write) return WriteRegister(reg, *state != 0 ? OUTPUT_ON : OUTPUT_OFF);
    WORD value = 0;
    HRESULT hr = ReadRegister(reg, &value);
    if (hr == S_OK) *state = value == OUTPUT_ON ? 1 : 0;
    return hr;
}

HRESULT ExtensionUnit::AccessBeeper(bool write, std::int32_t* state) {
    // The register depends on the chip id, so the open has to come first; until then the choice is
    // made for id 0.
    return AccessOutput(BeeperRegisterFor(ChipId()), write, state);
}

HRESULT ExtensionUnit::AccessLed(bool write, std::int32_t* state) { return AccessOutput(REG_LED, write, state); }

HRESULT ExtensionUnit::SetActive(bool active) {
    return WriteRegister(REG_ACTIVITY, active ? ACTIVITY_ACTIVE : ACTIVITY_IDLE);
}
