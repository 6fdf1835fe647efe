/*
 * Converts between the record's fixed string area and three UTF-16 texts. Reading walks the
 * descriptors by their length bytes and clamps every index to the area. Writing zeroes the area,
 * checks the total size before writing any byte, then lays the three descriptors out back to back.
 */
#include "app/string_descriptors.h"

#include <cstring>

std::array<std::u16string, 3> ReadStringDescriptors(const VX_CHIP_CONFIGURATION& record) {
  const UCHAR* area = record.StringDescriptors;
  constexpr std::size_t kSize = sizeof record.StringDescriptors;
  std::array<std::u16string, 3> texts;
  std::size_t offset = 0;
  for (auto& text : texts) {
    if (offset >= kSize) break;  // begins at or past the end: empty, and so are the rest
    const std::size_t length = area[offset];
    // The descriptor end is clamped to the area: offset 120 with length 20 reads only up to 128.
    const std::size_t end = offset + length < kSize ? offset + length : kSize;
    for (std::size_t at = offset + 2; at < end; at += 2) {
      const WCHAR low = area[at];
      const WCHAR high = at + 1 < end ? area[at + 1] : 0;
      const WCHAR unit = static_cast<WCHAR>(low | (high << 8));
      if (unit == 0) break;
      text.push_back(unit);
    }
    // A length byte of 0 leaves offset unchanged, so every later text reads the same zero length
    // and comes out empty.
    offset += length;
  }
  return texts;
}

bool WriteStringDescriptors(VX_CHIP_CONFIGURATION& record, std::u16string_view manufacturer,
                            std::u16string_view description, std::u16string_view serial) {
  UCHAR* area = record.StringDescriptors;
  constexpr std::size_t kSize = sizeof record.StringDescriptors;
  std::memset(area, 0, kSize);
  // The 6 covers three 2-byte headers; 20 units each gives 6 + 120 = 126, which fits.
  if (6 + 2 * (manufacturer.size() + description.size() + serial.size()) > kSize) return false;
  std::size_t offset = 0;
  for (std::u16string_view text : {manufacturer, description, serial}) {
    area[offset] = static_cast<UCHAR>(2 + 2 * text.size());
    area[offset + 1] = VX_STRING_DESCRIPTOR_TYPE;
    for (std::size_t i = 0; i < text.size(); ++i) {
      area[offset + 2 + 2 * i] = static_cast<UCHAR>(text[i] & 0xFF);
      area[offset + 3 + 2 * i] = static_cast<UCHAR>(text[i] >> 8);
    }
    offset += 2 + 2 * text.size();
  }
  return true;
}
