/*
 * Simulates a camera chip's registers behind a kernel-streaming property, plus the topology and
 * binder through which such a filter is found. A write takes one set request; a read takes two, a
 * set that latches the register and a get that returns its value. MakeSimScanBoxFilter joins a
 * chip to a topology whose vendor node has the index the chip expects, and SimKsFilterBinder hands
 * the pair out by display name. The chip, topology and binder each lock their own mutex for the
 * length of one call.
 */
#include "platform/sim/sim_scan_chip.h"

#include <cstring>

SimScanChip::SimScanChip(WORD chipId, ULONG nodeId) : nodeId_(nodeId) {
    SetChipId(chipId);
    // Both beeper registers start off because the one that counts is chosen by the chip id, which
    // SetChipId can change later.
    registers_[REG_BEEPER_3450] = OUTPUT_OFF;
    registers_[REG_BEEPER_OTHER] = OUTPUT_OFF;
    registers_[REG_LED] = OUTPUT_OFF;
    registers_[REG_ACTIVITY] = ACTIVITY_IDLE;
}

HRESULT SimScanChip::KsProperty(const void* property, ULONG propertyLength, void* data,
                                ULONG dataLength, ULONG* bytesReturned) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted ahead of the checks, so malformed requests show up in RequestCount.
    ++requests_;
    // Cleared first so that a refused request reports zero bytes; only a successful get sets it to
    // 4.
    if (bytesReturned != nullptr) *bytesReturned = 0;
    if (property == nullptr || data == nullptr || bytesReturned == nullptr) return E_POINTER;
    if (propertyLength != sizeof(KSP_NODE) || dataLength != 4) return E_INVALIDARG;
    KSP_NODE request;
    // Copied out rather than cast, since the untyped pointer promises no alignment.
    std::memcpy(&request, property, sizeof request);
    if (request.Property.Set != SCAN_BOX_PROPERTY_SET || request.Property.Id != SCAN_BOX_REGISTER_PROPERTY)
        return HRESULT_FROM_WIN32(ERROR_SET_NOT_FOUND);
    if (request.NodeId != nodeId_ || request.Reserved != 0) return E_INVALIDARG;
    // The forced failure comes after the layout checks, so a malformed request still gets its own
    // error code.
    if (failure_ != S_OK) return failure_;

    auto* block = static_cast<BYTE*>(data);
    // The block is command, register low byte, register high byte, value. Bytes 0x0A and 0xB0 at
    // positions 1 and 2 name register 0xB00A.
    const WORD reg = static_cast<WORD>(block[1] | (block[2] << 8));
    // The flags must match one of the two combinations exactly; an extra bit ends in E_INVALIDARG.
    switch (request.Property.Flags) {
        case KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY:
            if (setFailure_ != S_OK) return setFailure_;
            if (block[0] == SCAN_BOX_COMMAND_READ) {
                // The latch is shared by the chip's callers and the lock covers one request, so a
                // caller must keep its set and the following get together, with no other read
                // command between them.
                latched_ = reg;
            } else if (block[0] == SCAN_BOX_COMMAND_WRITE) {
                // A write leaves the latch alone, so it can come between the two halves of a read
                // without changing which register is returned.
                registers_[reg] = block[3];
                writes_.push_back({reg, block[3]});
            } else {
                return E_INVALIDARG;
            }
            return S_OK;
        case KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY:
            if (getFailure_ != S_OK) return getFailure_;
            // The chip answers for the register latched by the last read command.
            block[0] = SCAN_BOX_COMMAND_READ;
            // The reply carries the latched address, not the one in the incoming block, which lets
            // a caller check which register was answered.
            block[1] = static_cast<BYTE>(latched_ & 0xFF);
            block[2] = static_cast<BYTE>(latched_ >> 8);
            block[3] = registers_[latched_];
            *bytesReturned = 4;
            return S_OK;
        default:
            return E_INVALIDARG;
    }
}

void SimScanChip::SetChipId(WORD chipId) {
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[REG_CHIP_ID_HIGH] = static_cast<BYTE>(chipId >> 8);
    registers_[REG_CHIP_ID_LOW] = static_cast<BYTE>(chipId & 0xFF);
}

WORD SimScanChip::ChipId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // The shift binds tighter than the OR: 0x34 and 0x50 give 0x3450.
    return static_cast<WORD>(registers_[REG_CHIP_ID_HIGH] << 8 | registers_[REG_CHIP_ID_LOW]);
}

BYTE SimScanChip::Register(WORD reg) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registers_[reg];
}

void SimScanChip::SetRegister(WORD reg, BYTE value) {
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[reg] = value;
}

void SimScanChip::SetFailure(HRESULT hr) {
    std::lock_guard<std::mutex> lock(mutex_);
    failure_ = hr;
}

void SimScanChip::SetGetFailure(HRESULT hr) {
    std::lock_guard<std::mutex> lock(mutex_);
    getFailure_ = hr;
}

void SimScanChip::SetSetFailure(HRESULT hr) {
    std::lock_guard<std::mutex> lock(mutex_);
    setFailure_ = hr;
}

std::vector<RegisterWrite> SimScanChip::Writes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

std::vector<BYTE> SimScanChip::WritesTo(WORD reg) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<BYTE> values;
    for (const RegisterWrite& w : writes_)
        if (w.reg == reg) values.push_back(w.value);
    return values;
}

// ChipId releases the lock before WritesTo takes it; holding the mutex across both would deadlock.
// The current id picks the register, so after a change of id, writes to the other beeper register
// are no longer listed.
std::vector<BYTE> SimScanChip::BeeperWrites() const { return WritesTo(BeeperRegisterFor(ChipId())); }
std::vector<BYTE> SimScanChip::LedWrites() const { return WritesTo(REG_LED); }
std::vector<BYTE> SimScanChip::ActivityWrites() const { return WritesTo(REG_ACTIVITY); }
bool SimScanChip::BeeperOn() const { return Register(BeeperRegisterFor(ChipId())) == OUTPUT_ON; }
bool SimScanChip::LedOn() const { return Register(REG_LED) == OUTPUT_ON; }

std::size_t SimScanChip::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void SimScanChip::ClearRecords() {
    // Register values, the latch and forced failures survive, so BeeperOn and LedOn keep their
    // answers.
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.clear();
    requests_ = 0;
}

SimKsTopology::SimKsTopology(std::vector<GUID> nodeTypes) : nodeTypes_(std::move(nodeTypes)) {}

HRESULT SimKsTopology::get_NumNodes(DWORD* count) {
    if (count == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // On failure *count is left as it was.
    if (countFailure_ != S_OK) return countFailure_;
    *count = static_cast<DWORD>(nodeTypes_.size());
    return S_OK;
}

HRESULT SimKsTopology::get_NodeType(DWORD index, GUID* nodeType) {
    if (nodeType == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // The range check comes first: an index past the end gives E_INVALIDARG even if it was marked
    // as failing.
    if (index >= nodeTypes_.size()) return E_INVALIDARG;
    if (failingNodes_.count(index) > 0) return E_FAIL;
    *nodeType = nodeTypes_[index];
    return S_OK;
}

void SimKsTopology::FailNodeCount(HRESULT hr) {
    std::lock_guard<std::mutex> lock(mutex_);
    countFailure_ = hr;
}

void SimKsTopology::FailNodeType(DWORD index) {
    std::lock_guard<std::mutex> lock(mutex_);
    failingNodes_.insert(index);
}

// {DFF229E1-F70F-11D0-B917-00A0C9223196}
const GUID SIM_NODE_TYPE_CAMERA_TERMINAL = {
    0xDFF229E1, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
// {DFF229E5-F70F-11D0-B917-00A0C9223196}
static const GUID kVideoProcessingNode = {
    0xDFF229E5, 0xF70F, 0x11D0, {0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// With node id 2 the list is camera terminal, video processing, vendor node, at indexes 0 to 2.
// With node id 0 it holds the vendor node alone.
KsFilterInterfaces MakeSimScanBoxFilter(const std::shared_ptr<SimScanChip>& chip) {
    std::vector<GUID> nodes;
    for (ULONG i = 0; i < chip->NodeId(); ++i)
        nodes.push_back(i == 0 ? SIM_NODE_TYPE_CAMERA_TERMINAL : kVideoProcessingNode);
    nodes.push_back(KSNODETYPE_DEV_SPECIFIC);
    return KsFilterInterfaces{chip, std::make_shared<SimKsTopology>(std::move(nodes))};
}

HRESULT SimKsFilterBinder::BindFilter(const std::wstring& displayName, KsFilterInterfaces* out) {
    if (out == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = filters_.find(displayName);
    // An unknown name leaves *out untouched.
    if (it == filters_.end()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    *out = it->second;
    return S_OK;
}

void SimKsFilterBinder::Add(const std::wstring& displayName, KsFilterInterfaces filter) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Adding a name that is already present replaces its filter.
    filters_[displayName] = std::move(filter);
}

void SimKsFilterBinder::Remove(const std::wstring& displayName) {
    std::lock_guard<std::mutex> lock(mutex_);
    filters_.erase(displayName);
}
