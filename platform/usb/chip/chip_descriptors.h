// The standard descriptors the chip presents, built from the configuration in force.
#pragma once

#include <optional>
#include <vector>

#include "platform/usb/chip/chip_record.h"

namespace vxchip {

// What the descriptors depend on besides the record.
struct BusShape {
  USHORT bcdUSB;     // 0x0300 and above: USB 3 (SuperSpeed endpoint companions, bMaxPower in 8 mA)
  UCHAR interfaces;  // 0: notification endpoint 0x81; 1: data endpoints; further ones: no endpoints
};

// Device descriptor (18 bytes). The firmware reports its USB level as its release number too
// (bcdDevice = bcdUSB), so the hardware id's REV_ field tells the speed.
std::vector<UCHAR> DeviceDescriptor(const Record& inForce, const BusShape& bus);
// Configuration descriptor with its interfaces and endpoints. bmAttributes is the record's
// PowerAttributes with bit 7 forced on and bits 4-0 off; bMaxPower is PowerConsumption / 8 on
// USB 3 and / 2 on USB 2, at most 255. Interface 1 carries the bulk endpoints of ChannelConfig.
std::vector<UCHAR> ConfigurationDescriptor(const Record& inForce, const BusShape& bus);
// String descriptor 0 (the language list: 0x0409) and 1 to 3 (from the record's string area).
// Null for other indexes and when the area does not walk.
std::optional<std::vector<UCHAR>> StringDescriptor(const Record& inForce, UCHAR index);

}  // namespace vxchip
