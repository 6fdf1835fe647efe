// PNG files read back by an independent decoder (ImageMagick's convert).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "packaging/png_writer.h"

namespace {

// The pixels of a PNG file as ImageMagick decodes them: R, G, B, A bytes, rows from the top.
std::vector<std::uint8_t> Decode(const std::string& path) {
  const std::string command = std::string(VX_CONVERT_PROGRAM) + " '" + path + "' -depth 8 rgba:-";
  std::FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::vector<std::uint8_t> bytes;
  if (!pipe) return bytes;
  for (int c; (c = std::fgetc(pipe)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  EXPECT_EQ(pclose(pipe), 0) << command;
  return bytes;
}

std::vector<std::uint8_t> Rgba(const std::vector<std::uint32_t>& argb) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t p : argb) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
                               static_cast<std::uint8_t>(p), static_cast<std::uint8_t>(p >> 24)});
  }
  return bytes;
}

TEST(PngWriter, ImagesDecodeToTheirPixels) {
  const char* tmp = std::getenv("VX_TEST_TMP");
  ASSERT_NE(tmp, nullptr);
  std::filesystem::create_directories(tmp);
  struct Case {
    int width, height;
  } cases[] = {{1, 1}, {2, 3}, {200, 100}};  // the last needs two stored blocks
  for (const auto& c : cases) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(c.width * c.height));
    for (std::size_t i = 0; i < argb.size(); ++i) argb[i] = static_cast<std::uint32_t>(i * 2654435761u) | 0x01000000u;
    const std::string path = std::string(tmp) + "/image-" + std::to_string(c.width) + ".png";
    ASSERT_TRUE(vxpack::WritePng(path, c.width, c.height, argb));
    EXPECT_EQ(Decode(path), Rgba(argb)) << c.width << "x" << c.height;
  }
  EXPECT_FALSE(vxpack::WritePng(std::string(tmp) + "/no-such-folder/x.png", 1, 1, {0}));
}

}  // namespace
