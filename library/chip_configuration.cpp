#include "library/pyrene.h"

namespace {

// isprint in the "C" locale.
bool IsPrintableByte(UCHAR b) { return b >= 0x20 && b <= 0x7E; }

// isalnum in the "C" locale.
bool IsAlphanumericByte(UCHAR b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

}  // namespace

bool CheckChipConfiguration(const VX_CHIP_CONFIGURATION& configuration) {
  const auto* record = reinterpret_cast<const UCHAR*>(&configuration);

  // Rule 1: the descriptor walk. While the running sum is at most 128, position + 1 stays at or
  // below offset 133, inside the record.
  std::size_t start[3];
  std::size_t sum = 0;
  std::size_t position = VX_STRING_AREA_OFFSET;
  for (int i = 0; i < 3; ++i) {
    if (record[position + 1] != VX_STRING_DESCRIPTOR_TYPE) return false;
    const UCHAR length = record[position];
    if (length % 2 != 0) return false;
    sum += length;
    if (sum > VX_STRING_AREA_SIZE) return false;
    start[i] = position;
    position = VX_STRING_AREA_OFFSET + sum;
  }

  // Rule 2: the texts. A descriptor's units end at start + bLength - 1, at most offset 131.
  for (int i = 0; i < 3; ++i) {
    const UCHAR length = record[start[i]];
    for (std::size_t unit = 2; unit + 1 < length; unit += 2) {
      const UCHAR low = record[start[i] + unit];
      const UCHAR high = record[start[i] + unit + 1];
      if (i < 2) {
        if (high == 0 && (!IsPrintableByte(low) || low == ',')) return false;
      } else if (!IsAlphanumericByte(low)) {
        return false;
      }
    }
  }

  // Rule 3.
  return configuration.FIFOClock <= VX_CLOCK_66_MHZ;
}
