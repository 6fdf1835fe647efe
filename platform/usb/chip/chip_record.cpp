/*
 * Packs and unpacks the record: little-endian 16- and 32-bit fields, UTF-16LE string descriptors
 * laid back to back in the 128-byte string area, a walk that checks they fit, and the factory
 * record built from these pieces.
 */
#include "platform/usb/chip/chip_record.h"

#include <algorithm>

namespace vxchip {

// Low byte first: bytes 0x34 0x12 read as 0x1234.
USHORT Get16(const Record& record, std::size_t offset) {
  return static_cast<USHORT>(record[offset] | (record[offset + 1] << 8));
}

void Set16(Record& record, std::size_t offset, USHORT value) {
  record[offset] = static_cast<UCHAR>(value);
  record[offset + 1] = static_cast<UCHAR>(value >> 8);
}

ULONG Get32(const Record& record, std::size_t offset) {
  return static_cast<ULONG>(Get16(record, offset)) | (static_cast<ULONG>(Get16(record, offset + 2)) << 16);
}

void Set32(Record& record, std::size_t offset, ULONG value) {
  Set16(record, offset, static_cast<USHORT>(value));
  Set16(record, offset + 2, static_cast<USHORT>(value >> 16));
}

std::vector<UCHAR> MakeStringDescriptor(std::u16string_view text) {
  std::vector<UCHAR> descriptor{static_cast<UCHAR>(2 + 2 * text.size()), kStringDescriptorType};
  for (char16_t unit : text) {
    descriptor.push_back(static_cast<UCHAR>(unit));
    descriptor.push_back(static_cast<UCHAR>(unit >> 8));
  }
  return descriptor;
}

bool PutStringDescriptors(Record& record, std::u16string_view manufacturer, std::u16string_view product,
                          std::u16string_view serial) {
  std::vector<UCHAR> area;
  for (auto text : {manufacturer, product, serial}) {
    const auto descriptor = MakeStringDescriptor(text);
    area.insert(area.end(), descriptor.begin(), descriptor.end());
  }
  // The check is made on the bytes actually built and before any copy, so the record is left as it
  // was when they do not fit.
  if (area.size() > kStringAreaSize) return false;
  // Zero padding leaves no stale bytes from an earlier, longer set of strings.
  area.resize(kStringAreaSize, 0);
  std::copy(area.begin(), area.end(), record.begin() + field::kStrings);
  return true;
}

std::optional<std::array<std::span<const UCHAR>, 3>> StringDescriptors(const Record& record) {
  std::array<std::span<const UCHAR>, 3> descriptors;
  std::size_t used = 0;
  for (auto& descriptor : descriptors) {
    const std::size_t start = field::kStrings + used;
    // Both header bytes must lie in the area before either is read.
    if (used + 2 > kStringAreaSize) return std::nullopt;
    const UCHAR length = record[start];
    if (record[start + 1] != kStringDescriptorType || length < 2 || length % 2 != 0) return std::nullopt;
    used += length;
    // The whole descriptor must fit, not just its header: lengths 14, 60 and 32 give used 106,
    // within 128.
    if (used > kStringAreaSize) return std::nullopt;
    descriptor = std::span<const UCHAR>(record.data() + start, length);
  }
  return descriptors;
}

Record MakeFactoryRecord(USHORT vendorId, USHORT productId, std::u16string_view serial) {
  Record record{};
  Set16(record, field::kVendorId, vendorId);
  Set16(record, field::kProductId, productId);
  // The two fixed strings take 14 and 60 bytes, leaving 54, so a serial of up to 26 units fits on
  // the first try; a longer one is cut to 15 units (32 bytes), which always fits.
  if (!PutStringDescriptors(record, u"Tavrel", u"Tavrel SuperSpeed-FIFO Bridge", serial)) {
    PutStringDescriptors(record, u"Tavrel", u"Tavrel SuperSpeed-FIFO Bridge", serial.substr(0, 15));
  }
  record[field::kInterval] = 9;
  record[field::kPowerAttributes] = 0xE0;  // bus attribute bit, self-powered, remote wakeup
  Set16(record, field::kPowerConsumption, 96);
  record[field::kFifoClock] = 0;      // 100 MHz
  record[field::kFifoMode] = 1;       // Sigma
  record[field::kChannelConfig] = 0;  // 4 channels
  Set32(record, field::kMsioControl, 0x00010800);
  return record;
}

}  // namespace vxchip
