// Writes square ARGB images (the program icon's images) as PNG files, for the icon theme. The
// data goes uncompressed (deflate's stored blocks): the icons are a few kilobytes either way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vxpack {

// PNG bytes of a width x height image of 0xAARRGGBB pixels, rows from the top.
std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint32_t>& argb);

// EncodePng into a file; false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& argb);

}  // namespace vxpack
