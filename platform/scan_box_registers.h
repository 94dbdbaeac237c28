// The scan box's register protocol, shared by the extension-unit control and
// the simulated chip: one property of the vendor property set carries a 4-byte
// block {command, register low byte, register high byte, value}.
#pragma once

#include "platform/win_types.h"

// {A917C75D-4119-11DA-AE0E-000D56AC7B4C}
constexpr GUID SCAN_BOX_PROPERTY_SET = {
    0xA917C75D, 0x4119, 0x11DA, {0xAE, 0x0E, 0x00, 0x0D, 0x56, 0xAC, 0x7B, 0x4C}};
constexpr ULONG SCAN_BOX_REGISTER_PROPERTY = 4;  // register access control

constexpr BYTE SCAN_BOX_COMMAND_READ = 0x00;
constexpr BYTE SCAN_BOX_COMMAND_WRITE = 0x20;

constexpr WORD REG_CHIP_ID_LOW = 0xB00A;
constexpr WORD REG_CHIP_ID_HIGH = 0xB00B;
constexpr WORD REG_BEEPER_3450 = 0xB03F;  // chips whose id has every bit of 0x3450 set
constexpr WORD REG_BEEPER_OTHER = 0xB08F;
constexpr WORD REG_LED = 0xB02A;
constexpr WORD REG_ACTIVITY = 0xB3AB;

constexpr WORD CHIP_ID_BEEPER_MASK = 0x3450;
constexpr BYTE OUTPUT_ON = 0x22;
constexpr BYTE OUTPUT_OFF = 0x20;
constexpr BYTE ACTIVITY_ACTIVE = 0x00;
constexpr BYTE ACTIVITY_IDLE = 0x18;

// The beeper register a chip of this identity uses.
constexpr WORD BeeperRegisterFor(WORD chipId) {
    return (chipId & CHIP_ID_BEEPER_MASK) == CHIP_ID_BEEPER_MASK ? REG_BEEPER_3450 : REG_BEEPER_OTHER;
}
