/*
 * Builds a PNG in memory: the signature, an IHDR chunk, one IDAT chunk holding a zlib stream of
 * unfiltered RGBA rows, and IEND. WritePng then writes those bytes to a file. Each chunk gets its
 * big-endian length and a CRC-32 over its type and data.
 */
#include "packaging/png_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vxpack {
namespace {

constexpr std::size_t kStoredBlockMax = 65535;

// Table-driven reflected CRC-32. The table is built once, on the first call. Passing an earlier
// result as crc continues the checksum over further bytes.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// 65521 is the largest prime below 65536. The sum of bytes goes in the low half and the running
// sum of sums in the high half, so empty data gives 1.
std::uint32_t Adler32(const std::vector<std::uint8_t>& data) {
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

// Big-endian: 0x0102 becomes 00 00 01 02.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  // The CRC starts after the length, so it covers only the type and the data.
  Put32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of deflate's stored blocks.
std::vector<std::uint8_t> Zlib(const std::vector<std::uint8_t>& raw) {
  // The header bytes select deflate with a 32K window; 0x7801 is divisible by 31, as the header
  // check requires.
  std::vector<std::uint8_t> out{0x78, 0x01};
  std::size_t offset = 0;
  // The do-while means empty input still gets one final block of length 0, which the stream needs.
  do {
    const std::size_t length = std::min(kStoredBlockMax, raw.size() - offset);
    const bool last = offset + length == raw.size();
    // BFINAL is bit 0 and BTYPE 00 means stored. LEN and then its complement NLEN follow, each
    // little-endian.
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<std::uint8_t>(length));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length));
    out.push_back(static_cast<std::uint8_t>(~length >> 8));
    out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(offset),
               raw.begin() + static_cast<std::ptrdiff_t>(offset + length));
    offset += length;
  } while (offset < raw.size());
  Put32(out, Adler32(raw));
  return out;
}

}  // namespace

std::vector<std::uint8_t> EncodePng(int width, int height, const std::vector<std::uint32_t>& argb) {
  std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  Put32(header, static_cast<std::uint32_t>(width));
  Put32(header, static_cast<std::uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits per sample, RGBA, no interlace
  Chunk(out, "IHDR", header);
  std::vector<std::uint8_t> raw;
  // Each row is one filter byte plus 4 bytes per pixel, so 16x16 gives 1040 bytes, which fits in
  // one stored block.
  raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * static_cast<std::size_t>(width)));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < width; ++x) {
      // argb must hold at least width*height pixels.
      const std::uint32_t pixel = argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
      // Reorders 0xAARRGGBB into R, G, B, A: 0x80FF0000 becomes FF 00 00 80.
      raw.insert(raw.end(), {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                             static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 24)});
    }
  }
  Chunk(out, "IDAT", Zlib(raw));
  Chunk(out, "IEND", {});
  return out;
}

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint32_t>& argb) {
  const std::vector<std::uint8_t> bytes = EncodePng(width, height, argb);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // The file is closed even after a short write, and a failed close also counts as failure.
  return std::fclose(file) == 0 && written;
}

}  // namespace vxpack
