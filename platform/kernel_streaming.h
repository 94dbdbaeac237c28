// Kernel-streaming property requests on a capture filter's topology nodes, in
// the Windows vocabulary. A backend implements the two interfaces for a filter
// (the simulated scan-box chip, or a Linux UVC extension unit) and installs a
// binder that maps a capture device's moniker display name to them.
#pragma once

#include <memory>
#include <string>

#include "platform/win_types.h"

constexpr ULONG KSPROPERTY_TYPE_GET = 0x00000001;
constexpr ULONG KSPROPERTY_TYPE_SET = 0x00000002;
constexpr ULONG KSPROPERTY_TYPE_TOPOLOGY = 0x10000000;

struct KSPROPERTY {
    GUID Set;
    ULONG Id;
    ULONG Flags;
};
static_assert(sizeof(KSPROPERTY) == 24);

// A property request addressed to one topology node: 32 bytes.
struct KSP_NODE {
    KSPROPERTY Property;
    ULONG NodeId;
    ULONG Reserved;
};
static_assert(sizeof(KSP_NODE) == 32);

// Node type of a vendor node: {941C7AC0-C559-11D0-8A2B-00A0C9255AC1}.
constexpr GUID KSNODETYPE_DEV_SPECIFIC = {
    0x941C7AC0, 0xC559, 0x11D0, {0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1}};

class IKsControl {
public:
    virtual ~IKsControl() = default;
    // One synchronous request: property (propertyLength bytes, a KSP_NODE for
    // node requests) with its data block, which a get fills. Sets *bytesReturned.
    virtual HRESULT KsProperty(const void* property, ULONG propertyLength, void* data,
                               ULONG dataLength, ULONG* bytesReturned) = 0;
};

class IKsTopologyInfo {
public:
    virtual ~IKsTopologyInfo() = default;
    virtual HRESULT get_NumNodes(DWORD* count) = 0;
    virtual HRESULT get_NodeType(DWORD index, GUID* nodeType) = 0;
};

// The kernel-streaming interfaces a bound capture filter answers to; a null
// member means the filter does not expose that interface (E_NOINTERFACE).
struct KsFilterInterfaces {
    std::shared_ptr<IKsControl> control;
    std::shared_ptr<IKsTopologyInfo> topology;
};

class KsFilterBinder {
public:
    virtual ~KsFilterBinder() = default;
    // Parses the display name and binds the capture filter it names.
    virtual HRESULT BindFilter(const std::wstring& displayName, KsFilterInterfaces* out) = 0;
};

// Installs the binder used by BindKsFilter (nullptr: none) and returns the
// previous one. Shared ownership: a binder stays alive while a bind runs.
std::shared_ptr<KsFilterBinder> InstallKsFilterBinder(std::shared_ptr<KsFilterBinder> binder);
// Binds through the installed binder. E_POINTER for a null argument, E_FAIL
// when no binder is installed, else the binder's result.
HRESULT BindKsFilter(const wchar_t* displayName, KsFilterInterfaces* out);
