/*
 * Builds the chip's USB descriptors byte by byte, little-endian, from the record in force and the
 * bus shape. The device descriptor is 18 bytes. The configuration descriptor holds a notify
 * interface, a data interface whose bulk endpoints follow the channel layout, and further
 * interfaces with no endpoints; its total length is patched in at the end. On a USB 3 bus each
 * endpoint is followed by a companion descriptor.
 */
#include "platform/usb/chip/chip_descriptors.h"

#include <algorithm>

namespace vxchip {
namespace {

constexpr UCHAR kDeviceType = 1;
constexpr UCHAR kConfigurationType = 2;
constexpr UCHAR kInterfaceType = 4;
constexpr UCHAR kEndpointType = 5;
constexpr UCHAR kSuperSpeedCompanionType = 0x30;
constexpr UCHAR kBulk = 2;
constexpr UCHAR kInterrupt = 3;
constexpr UCHAR kVendorClass = 0xFF;
constexpr UCHAR kNotifyPipe = 0x81;

bool IsUsb3(const BusShape& bus) { return bus.bcdUSB >= 0x0300; }

// Low byte first: 0x0210 gives 0x10, 0x02.
void Put16(std::vector<UCHAR>& out, USHORT value) {
  out.push_back(static_cast<UCHAR>(value));
  out.push_back(static_cast<UCHAR>(value >> 8));
}

void Endpoint(std::vector<UCHAR>& out, const BusShape& bus, UCHAR address, UCHAR type, USHORT maxPacket,
              UCHAR interval) {
  out.insert(out.end(), {7, kEndpointType, address, type});
  Put16(out, maxPacket);
  out.push_back(interval);
  if (IsUsb3(bus)) {
    // Only interrupt endpoints report bytes per interval in the companion; bulk ones report 0.
    out.insert(out.end(), {6, kSuperSpeedCompanionType, 0, 0});
    Put16(out, type == kInterrupt ? maxPacket : 0);  // wBytesPerInterval
  }
}

void Interface(std::vector<UCHAR>& out, UCHAR number, UCHAR endpoints) {
  out.insert(out.end(), {9, kInterfaceType, number, 0, endpoints, kVendorClass, 0, 0, 0});
}

// OUT and IN data endpoints of each channel layout (Vexor's pipe numbering).
std::vector<UCHAR> DataEndpoints(UCHAR channelConfig) {
  switch (channelConfig) {
    // Addresses with bit 0x80 set are IN. Layout 0 has four OUT and four IN, and an unknown layout
    // yields none, leaving interface 1 empty.
    case 0: return {0x02, 0x03, 0x04, 0x05, 0x82, 0x83, 0x84, 0x85};
    case 1: return {0x02, 0x03, 0x82, 0x83};
    case 2: return {0x02, 0x82};
    case 3: return {0x02};
    case 4: return {0x82};
    default: return {};
  }
}

}  // namespace

std::vector<UCHAR> DeviceDescriptor(const Record& inForce, const BusShape& bus) {
  std::vector<UCHAR> out{18, kDeviceType};
  Put16(out, bus.bcdUSB);
  out.insert(out.end(), {0, 0, 0, static_cast<UCHAR>(IsUsb3(bus) ? 9 : 64)});  // ep0: 2^9 or 64 bytes
  Put16(out, Get16(inForce, field::kVendorId));
  Put16(out, Get16(inForce, field::kProductId));
  // The bus version doubles as the device release number.
  Put16(out, bus.bcdUSB);
  out.insert(out.end(), {1, 2, 3, 1});  // iManufacturer, iProduct, iSerialNumber, one configuration
  return out;
}

std::vector<UCHAR> ConfigurationDescriptor(const Record& inForce, const BusShape& bus) {
  const unsigned divisor = IsUsb3(bus) ? 8 : 2;
  // bMaxPower counts 8 mA units on USB 3 and 2 mA on USB 2, so a stored 500 gives 62 or 250, and
  // 600 on USB 2 gives 300, capped to 255.
  const unsigned maxPower = std::min(Get16(inForce, field::kPowerConsumption) / divisor, 255u);
  // Keeps only attribute bits 0x60 from the record and always sets 0x80; bytes 2 and 3 are
  // placeholders for the total length.
  std::vector<UCHAR> out{9, kConfigurationType, 0, 0, bus.interfaces, 1, 0,
                         static_cast<UCHAR>((inForce[field::kPowerAttributes] & 0x60) | 0x80),
                         static_cast<UCHAR>(maxPower)};
  for (UCHAR number = 0; number < bus.interfaces; ++number) {
    if (number == 0) {
      Interface(out, 0, 1);
      Endpoint(out, bus, kNotifyPipe, kInterrupt, 16, inForce[field::kInterval]);
    } else if (number == 1) {
      const auto endpoints = DataEndpoints(inForce[field::kChannelConfig]);
      Interface(out, 1, static_cast<UCHAR>(endpoints.size()));
      for (UCHAR address : endpoints) Endpoint(out, bus, address, kBulk, IsUsb3(bus) ? 1024 : 512, 0);
    } else {
      Interface(out, number, 0);
    }
  }
  // For USB 2 with two interfaces and layout 2, the total is 9 + (9+7) + (9+2*7) = 48 bytes. On
  // USB 3 each endpoint takes 13 bytes, giving 66.
  out[2] = static_cast<UCHAR>(out.size());
  out[3] = static_cast<UCHAR>(out.size() >> 8);
  return out;
}

std::optional<std::vector<UCHAR>> StringDescriptor(const Record& inForce, UCHAR index) {
  // Index 0 is the language list with a single id. Indexes 1 to 3 take entries 0 to 2 of
  // StringDescriptors, matching the string indexes set in the device descriptor.
  if (index == 0) return std::vector<UCHAR>{4, kStringDescriptorType, 0x09, 0x04};
  if (index > 3) return std::nullopt;
  const auto descriptors = StringDescriptors(inForce);
  if (!descriptors) return std::nullopt;
  const auto& chosen = (*descriptors)[index - 1];
  return std::vector<UCHAR>(chosen.begin(), chosen.end());
}

}  // namespace vxchip
