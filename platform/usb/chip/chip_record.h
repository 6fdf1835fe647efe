// The chip's own view of its 152-byte configuration record: raw bytes with named offsets, the
// way the firmware receives and stores them (little-endian, no gaps). The platform keeps its own
// view rather than the device library's struct because nothing in platform/ may include library/;
// a test checks that both agree on every offset.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace vxchip {

inline constexpr std::size_t kRecordSize = 152;
using Record = std::array<UCHAR, kRecordSize>;

// Byte offsets of the record's fields.
namespace field {
inline constexpr std::size_t kVendorId = 0;            // 16 bits: idVendor the chip presents
inline constexpr std::size_t kProductId = 2;           // 16 bits: idProduct
inline constexpr std::size_t kStrings = 4;             // 128 bytes: manufacturer, product, serial descriptors
inline constexpr std::size_t kInterval = 132;          // interrupt endpoint bInterval
inline constexpr std::size_t kPowerAttributes = 133;   // configuration bmAttributes
inline constexpr std::size_t kPowerConsumption = 134;  // 16 bits, mA
inline constexpr std::size_t kReserved = 136;
inline constexpr std::size_t kFifoClock = 137;
inline constexpr std::size_t kFifoMode = 138;
inline constexpr std::size_t kChannelConfig = 139;
inline constexpr std::size_t kFeatures = 140;          // 16 bits
inline constexpr std::size_t kBatteryGpio = 142;
inline constexpr std::size_t kStatus = 143;            // FlashEEPROMDetection: reported by the chip
inline constexpr std::size_t kMsioControl = 144;       // 32 bits
inline constexpr std::size_t kGpioControl = 148;       // 32 bits
}  // namespace field

inline constexpr std::size_t kStringAreaSize = 128;
inline constexpr UCHAR kStringDescriptorType = 3;

// Status bits (FlashEEPROMDetection) that the firmware reports with the record it answers.
inline constexpr UCHAR kCustomConfigInvalid = 0x04;
inline constexpr UCHAR kCustomConfigChecksumInvalid = 0x08;
inline constexpr UCHAR kCustomConfigUsed = 0x10;

// Values of the FIFO block.
inline constexpr UCHAR kMaxFifoClock = 1;      // 100 MHz, 66 MHz
inline constexpr UCHAR kMaxFifoMode = 1;       // Kappa, Sigma
inline constexpr UCHAR kMaxChannelConfig = 4;  // 4, 2, 1 channels, one OUT pipe, one IN pipe

USHORT Get16(const Record& record, std::size_t offset);
void Set16(Record& record, std::size_t offset, USHORT value);
ULONG Get32(const Record& record, std::size_t offset);
void Set32(Record& record, std::size_t offset, ULONG value);

// A USB string descriptor for `text` (bLength, type 3, UTF-16LE units).
std::vector<UCHAR> MakeStringDescriptor(std::u16string_view text);

// Writes the three texts as string descriptors back to back from the area's start, zeros behind
// them. False, with the area untouched, when they do not fit in its 128 bytes.
bool PutStringDescriptors(Record& record, std::u16string_view manufacturer, std::u16string_view product,
                          std::u16string_view serial);

// The three string descriptors of the area (manufacturer, product, serial), each as its bLength
// bytes. Null when they do not walk inside the area: a type other than 3, an odd bLength or one
// below 2, or lengths adding up to more than 128.
std::optional<std::array<std::span<const UCHAR>, 3>> StringDescriptors(const Record& record);

// The record the chip leaves the factory with, and the dialog's defaults: the given identity,
// "Tavrel", "Tavrel SuperSpeed-FIFO Bridge", the serial, self-powered with remote wakeup, 96 mA,
// 100 MHz, Sigma mode, 4 channels, bInterval 9, no optional features, MSIOControl 0x00010800.
// The serial has at most 15 units (the strings of a longer one are cut to the area).
Record MakeFactoryRecord(USHORT vendorId, USHORT productId, std::u16string_view serial);

}  // namespace vxchip
