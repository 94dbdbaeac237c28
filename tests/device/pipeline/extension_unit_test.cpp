/*
 * Drives an ExtensionUnit against a simulated filter whose chip records each request, so the tests
 * can check the traffic as well as the results. Opening looks for a vendor node in the topology
 * and then reads the chip id from it; that id later decides which register the beeper calls use. A
 * register read is a set request followed by a get, while a write is a single set request. Tests
 * that count requests clear the chip's records after opening, because opening sends requests of
 * its own.
 */
#include "device/extension_unit.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/sim/sim_scan_chip.h"

namespace {

class ExtensionUnitTest : public ::testing::Test {
protected:
    // A failed assertion in here ends this helper, not the test that called it.
    void Open() {
        ASSERT_EQ(unit.OpenExtensionUnit(MakeSimScanBoxFilter(chip)), S_OK);
        chip->ClearRecords();
    }
    // The fixture shares this chip with the filter built from it, so what the unit sends can be
    // read back here.
    std::shared_ptr<SimScanChip> chip = std::make_shared<SimScanChip>(0x3450, 2);
    ExtensionUnit unit;
};

// The node and id differ from the fixture's chip, so values that were fixed in the unit instead of
// read from the filter would show.
TEST_F(ExtensionUnitTest, OpenFindsTheNodeAndReadsTheChipId) {
    chip = std::make_shared<SimScanChip>(0xA1B2, 5);
    EXPECT_FALSE(unit.IsOpen());
    EXPECT_EQ(unit.ChipId(), 0);
    ASSERT_EQ(unit.OpenExtensionUnit(MakeSimScanBoxFilter(chip)), S_OK);
    EXPECT_TRUE(unit.IsOpen());
    EXPECT_EQ(unit.NodeId(), 5u);
    EXPECT_EQ(unit.ChipId(), 0xA1B2);
    EXPECT_EQ(unit.PropertySet(), SCAN_BOX_PROPERTY_SET);
    EXPECT_TRUE(chip->Writes().empty());  // reads only
    EXPECT_EQ(chip->RequestCount(), 4u);  // two reads of two requests each
    EXPECT_EQ(unit.CloseExtensionUnit(), 0);
    EXPECT_FALSE(unit.IsOpen());
    EXPECT_EQ(unit.ChipId(), 0xA1B2);  // kept until the object goes
}

TEST_F(ExtensionUnitTest, OpenByDisplayNameBindsThroughTheBackend) {
    auto binder = std::make_shared<SimKsFilterBinder>();
    binder->Add(L"@device:pnp:\\\\?\\usb#vid_0bc9&pid_cb02", MakeSimScanBoxFilter(chip));
    // The binder is global, so the earlier one is kept and put back at the end. The checks in
    // between are of the kind that continue on failure, so the restoring line is still reached.
    auto previous = InstallKsFilterBinder(binder);
    EXPECT_EQ(unit.OpenExtensionUnit(L"@device:pnp:\\\\?\\usb#vid_0bc9&pid_cb02"), S_OK);
    EXPECT_EQ(unit.ChipId(), 0x3450);
    ExtensionUnit other;
    EXPECT_TRUE(FAILED(other.OpenExtensionUnit(L"@device:pnp:missing")));
    EXPECT_FALSE(other.IsOpen());
    // The cast picks the overload that takes a display name.
    EXPECT_EQ(other.OpenExtensionUnit(static_cast<const wchar_t*>(nullptr)), E_POINTER);
    InstallKsFilterBinder(previous);
}

// Neither node is of the vendor type, so opening stops before the chip id is read, and the chip
// sees no request.
TEST_F(ExtensionUnitTest, OpenIsRefusedWithoutAVendorNode) {
    auto topology = std::make_shared<SimKsTopology>(std::vector<GUID>{SIM_NODE_TYPE_CAMERA_TERMINAL, SIM_NODE_TYPE_CAMERA_TERMINAL});
    EXPECT_EQ(unit.OpenExtensionUnit(KsFilterInterfaces{chip, topology}), EXTENSION_UNIT_NO_NODE);
    EXPECT_TRUE(FAILED(EXTENSION_UNIT_NO_NODE));
    EXPECT_FALSE(unit.IsOpen());
    EXPECT_EQ(chip->RequestCount(), 0u);
    std::int32_t on = 1;
    // A refused open leaves the unit closed, and a call on it is answered without reaching the
    // chip.
    EXPECT_EQ(unit.AccessBeeper(true, &on), EXTENSION_UNIT_CLOSED);
    EXPECT_EQ(chip->RequestCount(), 0u);
}

TEST_F(ExtensionUnitTest, TopologyFailures) {
    {
        // The topology's own error must come back unchanged, not turned into the no-node result.
        auto topology = std::make_shared<SimKsTopology>(std::vector<GUID>{KSNODETYPE_DEV_SPECIFIC});
        topology->FailNodeCount(E_ACCESSDENIED);
        EXPECT_EQ(unit.OpenExtensionUnit(KsFilterInterfaces{chip, topology}), E_ACCESSDENIED);
        EXPECT_FALSE(unit.IsOpen());
    }
    {
        // An unreadable node is skipped; the next vendor node is used.
        auto topology = std::make_shared<SimKsTopology>(
            std::vector<GUID>{SIM_NODE_TYPE_CAMERA_TERMINAL, KSNODETYPE_DEV_SPECIFIC, KSNODETYPE_DEV_SPECIFIC});
        topology->FailNodeType(1);
        // The chip sits on node 2, the second vendor node, because node 1 is the one made
        // unreadable.
        auto chipOnNode2 = std::make_shared<SimScanChip>(0x1111, 2);
        EXPECT_EQ(unit.OpenExtensionUnit(KsFilterInterfaces{chipOnNode2, topology}), S_OK);
        EXPECT_EQ(unit.NodeId(), 2u);
        EXPECT_EQ(unit.ChipId(), 0x1111);
    }
    ExtensionUnit missing;
    // Opening needs both interfaces; each is left out once, and either gap gives the same result.
    EXPECT_EQ(missing.OpenExtensionUnit(KsFilterInterfaces{chip, nullptr}), E_NOINTERFACE);
    EXPECT_EQ(missing.OpenExtensionUnit(KsFilterInterfaces{nullptr, MakeSimScanBoxFilter(chip).topology}),
              E_NOINTERFACE);
    EXPECT_FALSE(missing.IsOpen());
}

// The node is found here, but the first get fails, so the error comes from the chip and the id
// keeps its initial 0.
TEST_F(ExtensionUnitTest, ChipIdReadFailureIsTheOpenResult) {
    chip->SetGetFailure(E_FAIL);
    EXPECT_EQ(unit.OpenExtensionUnit(MakeSimScanBoxFilter(chip)), E_FAIL);
    EXPECT_EQ(unit.ChipId(), 0);
}

TEST_F(ExtensionUnitTest, ClosedControlReturnsSixAndSendsNothing) {
    using Op = std::function<HRESULT(ExtensionUnit&)>;
    // The list holds calls from each group: plain registers, beeper, LED and activity. The beeper
    // read also checks that a refused call leaves the caller's state at 7.
    const std::pair<const char*, Op> ops[] = {
        {"read", [](ExtensionUnit& u) { WORD v = 0; return u.ReadRegister(REG_LED, &v); }},
        {"write", [](ExtensionUnit& u) { return u.WriteRegister(REG_LED, OUTPUT_ON); }},
        {"beeper on", [](ExtensionUnit& u) { std::int32_t s = 1; return u.AccessBeeper(true, &s); }},
        {"beeper read", [](ExtensionUnit& u) { std::int32_t s = 7; HRESULT hr = u.AccessBeeper(false, &s); EXPECT_EQ(s, 7); return hr; }},
        {"led on", [](ExtensionUnit& u) { std::int32_t s = 1; return u.AccessLed(true, &s); }},
        {"led read", [](ExtensionUnit& u) { std::int32_t s = 0; return u.AccessLed(false, &s); }},
        {"active", [](ExtensionUnit& u) { return u.SetActive(true); }},
        {"idle", [](ExtensionUnit& u) { return u.SetActive(false); }},
    };
    // A unit that was closed must behave like one that was never opened. The records are cleared
    // after the close, so the requests of the open are not counted.
    for (bool wasOpen : {false, true}) {
        ExtensionUnit u;
        if (wasOpen) {
            ASSERT_EQ(u.OpenExtensionUnit(MakeSimScanBoxFilter(chip)), S_OK);
            u.CloseExtensionUnit();
        }
        chip->ClearRecords();
        for (const auto& [name, op] : ops) {
            SCOPED_TRACE(std::string(name) + (wasOpen ? " after close" : " never opened"));
            // As an HRESULT, 6 is not negative, so FAILED() does not catch it; a caller has to
            // compare with the value itself.
            EXPECT_EQ(op(u), 6);
        }
        EXPECT_EQ(chip->RequestCount(), 0u);
    }
}

TEST_F(ExtensionUnitTest, WritesUseTheRegisterProtocol) {
    Open();
    std::int32_t on = 1, off = 0, other = 5;
    EXPECT_EQ(unit.AccessBeeper(true, &on), S_OK);
    EXPECT_EQ(unit.AccessBeeper(true, &other), S_OK);  // any nonzero state is on
    EXPECT_EQ(unit.AccessBeeper(true, &off), S_OK);
    EXPECT_EQ(unit.AccessLed(true, &on), S_OK);
    EXPECT_EQ(unit.SetActive(true), S_OK);
    EXPECT_EQ(unit.SetActive(false), S_OK);
    EXPECT_EQ(unit.WriteRegister(0x1234, 0x56), S_OK);
    // The order matters, as the whole list is compared. Active writes 0x00 and idle writes 0x18,
    // so the activity register does not follow the on and off values of the outputs.
    const std::vector<RegisterWrite> expected = {
        {REG_BEEPER_3450, OUTPUT_ON}, {REG_BEEPER_3450, OUTPUT_ON}, {REG_BEEPER_3450, OUTPUT_OFF},
        {REG_LED, OUTPUT_ON},         {REG_ACTIVITY, 0x00},         {REG_ACTIVITY, 0x18},
        {0x1234, 0x56}};
    EXPECT_EQ(chip->Writes(), expected);
    EXPECT_EQ(chip->RequestCount(), expected.size());  // one set request per write
    EXPECT_EQ(unit.AccessBeeper(true, nullptr), E_POINTER);
}

TEST_F(ExtensionUnitTest, BeeperRegisterByChipId) {
    // The choice is no plain test for 0x3450, since 0xFFFF and 0x7C5A use the same register, while
    // 0x3440, one bit away from it, does not.
    const std::pair<WORD, WORD> cases[] = {
        {0x3450, REG_BEEPER_3450}, {0xFFFF, REG_BEEPER_3450}, {0x7C5A, REG_BEEPER_3450},
        {0x3400, REG_BEEPER_OTHER}, {0x0000, REG_BEEPER_OTHER}, {0x3440, REG_BEEPER_OTHER}};
    for (auto [id, reg] : cases) {
        SCOPED_TRACE(id);
        auto c = std::make_shared<SimScanChip>(id, 2);
        ExtensionUnit u;
        ASSERT_EQ(u.OpenExtensionUnit(MakeSimScanBoxFilter(c)), S_OK);
        std::int32_t on = 1;
        EXPECT_EQ(u.AccessBeeper(true, &on), S_OK);
        EXPECT_EQ(c->Writes(), (std::vector<RegisterWrite>{{reg, OUTPUT_ON}}));
    }
}

TEST_F(ExtensionUnitTest, OutputReadsCompareWithOn) {
    Open();
    // 0x23 and 0xFF contain the bits of 0x22 and still read as off, so the whole byte is compared,
    // not a mask.
    const std::pair<BYTE, std::int32_t> cases[] = {{0x22, 1}, {0x20, 0}, {0x23, 0}, {0x00, 0}, {0xFF, 0}};
    for (auto [value, state] : cases) {
        SCOPED_TRACE(value);
        chip->SetRegister(REG_BEEPER_3450, value);
        chip->SetRegister(REG_LED, value);
        // Starting at -1 shows that the call really stored a 0.
        std::int32_t beeper = -1, led = -1;
        EXPECT_EQ(unit.AccessBeeper(false, &beeper), S_OK);
        EXPECT_EQ(unit.AccessLed(false, &led), S_OK);
        EXPECT_EQ(beeper, state);
        EXPECT_EQ(led, state);
    }
    EXPECT_TRUE(chip->Writes().empty());
}

TEST_F(ExtensionUnitTest, ReadFailuresLeaveTheValue) {
    Open();
    chip->SetRegister(0xB123, 0x77);
    // A value no test register holds, so that any store by a failing read would show.
    WORD value = 0xABCD;
    chip->SetSetFailure(E_FAIL);  // the set request fails: no get is sent
    chip->ClearRecords();
    EXPECT_EQ(unit.ReadRegister(0xB123, &value), E_FAIL);
    EXPECT_EQ(value, 0xABCD);
    EXPECT_EQ(chip->RequestCount(), 1u);
    chip->SetSetFailure(S_OK);
    // This makes requests fail in general, where the two other switches pick the set or the get;
    // each is reset to S_OK before the next one is used.
    chip->SetFailure(E_FAIL);
    EXPECT_EQ(unit.ReadRegister(0xB123, &value), E_FAIL);
    EXPECT_EQ(value, 0xABCD);
    chip->SetFailure(S_OK);
    chip->SetGetFailure(E_ACCESSDENIED);
    EXPECT_EQ(unit.ReadRegister(0xB123, &value), E_ACCESSDENIED);
    EXPECT_EQ(value, 0xABCD);
    std::int32_t state = 9;
    EXPECT_EQ(unit.AccessBeeper(false, &state), E_ACCESSDENIED);
    EXPECT_EQ(state, 9);
    chip->SetGetFailure(S_OK);
    EXPECT_EQ(unit.ReadRegister(0xB123, &value), S_OK);
    // The register holds one byte, and the read replaces the whole word: 0xABCD becomes 0x0077,
    // with nothing left of the upper byte.
    EXPECT_EQ(value, 0x77);
    EXPECT_EQ(unit.ReadRegister(0xB123, nullptr), E_POINTER);
}

TEST_F(ExtensionUnitTest, FailedWritesReportTheirResult) {
    Open();
    chip->SetFailure(E_FAIL);
    std::int32_t on = 1;
    EXPECT_EQ(unit.AccessBeeper(true, &on), E_FAIL);
    EXPECT_EQ(unit.SetActive(true), E_FAIL);
    // The chip lists just the writes it accepted, so a failed one leaves no trace here.
    EXPECT_TRUE(chip->Writes().empty());
}

}  // namespace
