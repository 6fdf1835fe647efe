// The identity of the Vexor family on USB: the maker's vendor id, the family's two default
// product ids and the device interface class of the Pyrene driver package. The device library,
// the dialog and every host use these values; they are kept here only.
#pragma once

#include "platform/usb/guid.h"
#include "platform/win32/types.h"

namespace vxusb {

inline constexpr USHORT kMakerVendorId = 0x2B1E;
inline constexpr USHORT kVexor16ProductId = 0x7E16;
inline constexpr USHORT kVexor32ProductId = 0x7E32;

// {2AFDD907-DFA5-4D07-BA68-FC608637F28A}: the class under which the chips' interfaces are listed.
inline constexpr GUID kPyreneInterfaceClass = {
    0x2AFDD907, 0xDFA5, 0x4D07, {0xBA, 0x68, 0xFC, 0x60, 0x86, 0x37, 0xF2, 0x8A}};

}  // namespace vxusb
