// The three USB string descriptors (manufacturer, product description, serial number) in the
// record's 128-byte area, read and written without ever touching a byte outside the area.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "library/pyrene.h"

// The texts of the three descriptors. Each starts bLength bytes behind the one before; its text is
// the bytes behind its two header bytes read as UTF-16LE units (an odd last byte becomes a unit of
// its own), up to the first zero unit. A descriptor that runs past the area is cut at the area's
// end; one that begins at or past the end is empty.
std::array<std::u16string, 3> ReadStringDescriptors(const VX_CHIP_CONFIGURATION& record);

// Zeroes the area and writes the three texts back to back as string descriptors (bLength
// 2 + 2 x units, type 3, the units little-endian). The caller keeps the total within the area:
// 6 + 2 x (units of all three) <= 128. Returns false, with the area zeroed, when it does not fit.
bool WriteStringDescriptors(VX_CHIP_CONFIGURATION& record, std::u16string_view manufacturer,
                            std::u16string_view description, std::u16string_view serial);
