/*
 * Tests the simulated scan chip, which is driven by property requests carrying a four-byte block:
 * command, register low byte, register high byte and value. A write takes one set request; a read
 * takes a set request that names the register and then a get request that fetches the value. The
 * chip keeps its registers and a record of writes, and can be told to fail. The last tests cover
 * the filter around the chip, with its node list, and the binder that finds such a filter by
 * device path.
 */
#include "platform/sim/sim_scan_chip.h"

#include <gtest/gtest.h>

namespace {

// The defaults form a request the chip accepts, so a test names only the field it wants to get
// wrong.
KSP_NODE Request(ULONG flags, ULONG node, GUID set = SCAN_BOX_PROPERTY_SET, ULONG id = SCAN_BOX_REGISTER_PROPERTY) {
    KSP_NODE r{};
    r.Property.Set = set;
    r.Property.Id = id;
    r.Property.Flags = flags;
    r.NodeId = node;
    return r;
}

constexpr ULONG kSet = KSPROPERTY_TYPE_SET | KSPROPERTY_TYPE_TOPOLOGY;
constexpr ULONG kGet = KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_TOPOLOGY;

// Sends a block with the right lengths. The node defaults to 2, the number the chips in these
// tests are built with.
HRESULT Send(SimScanChip& chip, ULONG flags, BYTE* block, ULONG node = 2) {
    KSP_NODE r = Request(flags, node);
    ULONG returned = 0;
    return chip.KsProperty(&r, sizeof r, block, 4, &returned);
}

TEST(SimScanChip, WriteThenReadBack) {
    SimScanChip chip(0x1234, 2);
    // The register number is split with its low byte first: 0x2A, 0xB0 is register 0xB02A, the
    // lamp.
    BYTE write[4] = {SCAN_BOX_COMMAND_WRITE, 0x2A, 0xB0, OUTPUT_ON};
    ASSERT_EQ(Send(chip, kSet, write), S_OK);
    EXPECT_EQ(chip.Register(REG_LED), OUTPUT_ON);
    EXPECT_TRUE(chip.LedOn());

    // The read command only selects register 0xB00B. The 0x99 is a marker that the get request
    // must overwrite with 0x12, the high byte of the chip's id 0x1234.
    BYTE read[4] = {SCAN_BOX_COMMAND_READ, 0x0B, 0xB0, 0x99};
    ASSERT_EQ(Send(chip, kSet, read), S_OK);
    KSP_NODE r = Request(kGet, 2);
    ULONG returned = 0;
    ASSERT_EQ(chip.KsProperty(&r, sizeof r, read, 4, &returned), S_OK);
    EXPECT_EQ(returned, 4u);
    EXPECT_EQ(read[3], 0x12);
    EXPECT_EQ(chip.Writes(), (std::vector<RegisterWrite>{{REG_LED, OUTPUT_ON}}));
    // The write, the register selection and the get each count as a request, but only the first
    // counts as a write.
    EXPECT_EQ(chip.RequestCount(), 3u);
}

TEST(SimScanChip, RecordsOutputsByRegister) {
    for (WORD id : {WORD{0x3450}, WORD{0x0000}}) {
        SimScanChip chip(id, 2);
        const WORD beeper = BeeperRegisterFor(id);
        // The beeper register depends on the chip's id. The other candidate is written too, to
        // show that it lands in the general record but not among the beeper writes.
        const WORD other = beeper == REG_BEEPER_3450 ? REG_BEEPER_OTHER : REG_BEEPER_3450;
        const std::pair<WORD, BYTE> writes[] = {{beeper, OUTPUT_ON}, {other, OUTPUT_ON}, {REG_ACTIVITY, ACTIVITY_ACTIVE},
                                                {beeper, OUTPUT_OFF}, {REG_LED, OUTPUT_ON}, {REG_ACTIVITY, ACTIVITY_IDLE}};
        for (auto [reg, value] : writes) {
            BYTE block[4] = {SCAN_BOX_COMMAND_WRITE, static_cast<BYTE>(reg & 0xFF), static_cast<BYTE>(reg >> 8), value};
            ASSERT_EQ(Send(chip, kSet, block), S_OK);
        }
        EXPECT_EQ(chip.BeeperWrites(), (std::vector<BYTE>{OUTPUT_ON, OUTPUT_OFF}));
        EXPECT_EQ(chip.LedWrites(), std::vector<BYTE>{OUTPUT_ON});
        EXPECT_EQ(chip.ActivityWrites(), (std::vector<BYTE>{ACTIVITY_ACTIVE, ACTIVITY_IDLE}));
        EXPECT_FALSE(chip.BeeperOn());
        EXPECT_EQ(chip.Writes().size(), 6u);
        // Clears the request count along with the writes.
        chip.ClearRecords();
        EXPECT_TRUE(chip.Writes().empty());
        EXPECT_EQ(chip.RequestCount(), 0u);
    }
}

TEST(SimScanChip, RefusesMalformedRequests) {
    SimScanChip chip(0x3450, 2);
    BYTE block[4] = {SCAN_BOX_COMMAND_WRITE, 0x2A, 0xB0, OUTPUT_ON};
    const GUID otherSet = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    struct Case {
        const char* name;
        KSP_NODE request;
        ULONG propertyLength;
        ULONG dataLength;
    };
    // Each case departs in one point from a valid request of 32 and 4 bytes. The short one, with
    // 24 bytes, ends just before the node number.
    const Case cases[] = {
        {"wrong node", Request(kSet, 1), 32, 4},
        {"wrong set", Request(kSet, 2, otherSet), 32, 4},
        {"wrong property id", Request(kSet, 2, SCAN_BOX_PROPERTY_SET, 3), 32, 4},
        {"no topology flag", Request(KSPROPERTY_TYPE_SET, 2), 32, 4},
        {"short request", Request(kSet, 2), 24, 4},
        {"long data", Request(kSet, 2), 32, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at 7 so that the check for 0 proves that the chip resets the count on failure.
        ULONG returned = 7;
        HRESULT hr = chip.KsProperty(&c.request, c.propertyLength, block, c.dataLength, &returned);
        EXPECT_TRUE(FAILED(hr));
        EXPECT_EQ(returned, 0u);
    }
    BYTE badCommand[4] = {0x55, 0x2A, 0xB0, OUTPUT_ON};
    // The request around it is well formed here; only the command byte inside the block is
    // unknown.
    EXPECT_EQ(Send(chip, kSet, badCommand), E_INVALIDARG);
    KSP_NODE r = Request(kSet, 2);
    EXPECT_EQ(chip.KsProperty(&r, 32, nullptr, 4, nullptr), E_POINTER);
    // None of the refused requests may have reached a register, even though most of them carried a
    // valid lamp write.
    EXPECT_TRUE(chip.Writes().empty());
    EXPECT_EQ(chip.Register(REG_LED), OUTPUT_OFF);
}

TEST(SimScanChip, CanBeMadeToFail) {
    SimScanChip chip(0x3450, 2);
    BYTE block[4] = {SCAN_BOX_COMMAND_WRITE, 0x2A, 0xB0, OUTPUT_ON};
    chip.SetFailure(E_FAIL);
    EXPECT_EQ(Send(chip, kSet, block), E_FAIL);
    EXPECT_TRUE(chip.Writes().empty());
    chip.SetFailure(S_OK);
    // Get and set failures are separate switches, so a test can break one direction while the
    // other goes on working. Planting S_OK ends a failure.
    chip.SetGetFailure(E_ACCESSDENIED);
    EXPECT_EQ(Send(chip, kSet, block), S_OK);
    EXPECT_EQ(Send(chip, kGet, block), E_ACCESSDENIED);
    chip.SetGetFailure(S_OK);
    EXPECT_EQ(Send(chip, kGet, block), S_OK);
    chip.SetSetFailure(E_FAIL);
    EXPECT_EQ(Send(chip, kSet, block), E_FAIL);
    EXPECT_EQ(Send(chip, kGet, block), S_OK);
    EXPECT_EQ(chip.Writes().size(), 1u);  // only the write made before the set failure
}

TEST(SimKsTopology, NodesAndFailures) {
    auto chip = std::make_shared<SimScanChip>(0x3450, 3);
    KsFilterInterfaces filter = MakeSimScanBoxFilter(chip);
    ASSERT_TRUE(filter.control && filter.topology);
    DWORD count = 0;
    ASSERT_EQ(filter.topology->get_NumNodes(&count), S_OK);
    // The chip sits at node 3 and nodes are numbered from 0, so there are four, and index 4 is the
    // first one out of range.
    EXPECT_EQ(count, 4u);
    GUID type{};
    ASSERT_EQ(filter.topology->get_NodeType(3, &type), S_OK);
    EXPECT_EQ(type, KSNODETYPE_DEV_SPECIFIC);
    ASSERT_EQ(filter.topology->get_NodeType(0, &type), S_OK);
    EXPECT_EQ(type, SIM_NODE_TYPE_CAMERA_TERMINAL);
    EXPECT_TRUE(FAILED(filter.topology->get_NodeType(4, &type)));
    EXPECT_EQ(filter.topology->get_NumNodes(nullptr), E_POINTER);
}

TEST(KsFilterBinding, BindsThroughTheInstalledBinder) {
    KsFilterInterfaces out;
    // The binder is process-wide, so any earlier one is removed first; the check for a null
    // previous binder below depends on it.
    InstallKsFilterBinder(nullptr);
    EXPECT_EQ(BindKsFilter(L"@device:pnp:box", &out), E_FAIL);
    // A null path is reported as such even when no binder is installed.
    EXPECT_EQ(BindKsFilter(nullptr, &out), E_POINTER);

    auto binder = std::make_shared<SimKsFilterBinder>();
    auto chip = std::make_shared<SimScanChip>();
    binder->Add(L"@device:pnp:box", MakeSimScanBoxFilter(chip));
    auto previous = InstallKsFilterBinder(binder);
    EXPECT_EQ(previous, nullptr);
    ASSERT_EQ(BindKsFilter(L"@device:pnp:box", &out), S_OK);
    EXPECT_EQ(out.control, chip);
    EXPECT_TRUE(FAILED(BindKsFilter(L"@device:pnp:other", &out)));
    // out still held the chip from the successful bind, so a failed bind must clear it or a caller
    // could go on with the wrong device.
    EXPECT_EQ(out.control, nullptr);
    binder->Remove(L"@device:pnp:box");
    EXPECT_TRUE(FAILED(BindKsFilter(L"@device:pnp:box", &out)));
    // Leaves no binder behind for the tests that follow.
    InstallKsFilterBinder(nullptr);
}

}  // namespace
