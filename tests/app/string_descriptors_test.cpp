/*
 * Checks WriteStringDescriptors and ReadStringDescriptors on the 128-byte StringDescriptors area
 * of a VX_CHIP_CONFIGURATION. Writing puts three descriptors back to back, zeroes the rest of the
 * area, touches nothing after it, and refuses texts that do not fit. Reading walks the descriptors
 * by their length bytes and stops at a zero unit or at the area's end. WithArea builds records
 * whose area starts with chosen bytes, and the last test sweeps first and second lengths to show
 * that no read goes past the area.
 */
#include "app/string_descriptors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

VX_CHIP_CONFIGURATION WithArea(std::vector<UCHAR> bytes, UCHAR fill = 0) {
  VX_CHIP_CONFIGURATION r{};
  // The area is filled with `fill` first, so bytes after `bytes` hold a known value.
  std::memset(r.StringDescriptors, fill, sizeof r.StringDescriptors);
  if (!bytes.empty()) std::memcpy(r.StringDescriptors, bytes.data(), bytes.size());
  return r;
}

}  // namespace

TEST(StringDescriptors, WritesTheAreaBackToBack) {
  VX_CHIP_CONFIGURATION r{};
  // 0xAA everywhere shows which bytes the writer changes: the area's tail must become 0, and
  // bInterval must stay 0xAA.
  std::memset(&r, 0xAA, sizeof r);
  ASSERT_TRUE(WriteStringDescriptors(r, u"abc", u"d", u"1"));
  const UCHAR expected[] = {8, 3, 'a', 0, 'b', 0, 'c', 0, 4, 3, 'd', 0, 4, 3, '1', 0};
  EXPECT_EQ(std::memcmp(r.StringDescriptors, expected, sizeof expected), 0);
  for (std::size_t i = sizeof expected; i < 128; ++i) EXPECT_EQ(r.StringDescriptors[i], 0) << i;
  EXPECT_EQ(r.bInterval, 0xAA) << "wrote outside the area";

  // 15, 31 and 15 units take 32, 64 and 32 bytes with their two-byte headers, so the three
  // descriptors sit at offsets 0, 32 and 96 and fill all 128 bytes.
  ASSERT_TRUE(WriteStringDescriptors(r, std::u16string(15, u'm'), std::u16string(31, u'\u4E2D'), std::u16string(15, u'9')));
  EXPECT_EQ(r.StringDescriptors[0], 32);
  EXPECT_EQ(r.StringDescriptors[32], 64);
  EXPECT_EQ(r.StringDescriptors[33 + 2], 0x4E);  // high byte of the first product unit
  EXPECT_EQ(r.StringDescriptors[96], 32);
  EXPECT_EQ(r.StringDescriptors[127], 0);  // high byte of the last serial unit
  EXPECT_EQ(r.bInterval, 0xAA);

  // 16 units need 34 bytes, making 130 in all, more than 128, so the write is refused and leaves 0
  // in the first byte.
  EXPECT_FALSE(WriteStringDescriptors(r, std::u16string(16, u'm'), std::u16string(31, u'p'), std::u16string(15, u's')));
  EXPECT_EQ(r.StringDescriptors[0], 0);
}

TEST(StringDescriptors, ReadsTextsInsideTheAreaOnly) {
  struct Case {
    const char* name;
    VX_CHIP_CONFIGURATION record;
    std::u16string manufacturer, description, serial;
  };
  VX_CHIP_CONFIGURATION written{};
  WriteStringDescriptors(written, u"Tavrel", u"Bridge \U0001F600", u"0001");
  // {64, 3, 'a', 0} with fill 0 reads "a" up to the zero unit; the second length byte, at offset
  // 64, is 0 and so keeps the walk there.
  const Case cases[] = {
      {"round trip, a character outside the BMP", written, u"Tavrel", u"Bridge \U0001F600", u"0001"},
      {"an area of zeros", WithArea({}), u"", u"", u""},
      {"bLength 3: one unit of the single byte", WithArea({3, 3, 'a', 'X'}), u"a", u"", u""},
      {"bLength 5: a full unit then an odd byte", WithArea({5, 3, 'a', 0, 'b', 4, 3, 'c', 0}), u"ab", u"c", u""},
      {"bLength 0 and 1: empty", WithArea({1, 3, 0, 0}), u"", u"", u""},
      {"a zero unit ends the text", WithArea({8, 3, 'a', 0, 0, 0, 'b', 0}), u"a", u"", u""},
      {"type byte not looked at", WithArea({4, 9, 'z', 0}), u"z", u"", u""},
      {"first runs past the end: cut, the rest empty", WithArea({200, 3}, 'q'), std::u16string(63, u'\u7171'), u"", u""},
      {"bLength 0 keeps the walk in place", WithArea({64, 3, 'a', 0}, 0), u"a", u"", u""},
  };
  for (const auto& c : cases) {
    const auto texts = ReadStringDescriptors(c.record);
    EXPECT_EQ(texts[0], c.manufacturer) << c.name;
    EXPECT_EQ(texts[1], c.description) << c.name;
    EXPECT_EQ(texts[2], c.serial) << c.name;
  }
}

TEST(StringDescriptors, NeverReadsPastTheAreaWhateverTheLengths) {
  // The area is followed by fields that hold 'Z'; no text may ever contain them.
  for (int a = 0; a < 256; a += 3) {
    for (int b = 0; b < 256; b += 5) {
      VX_CHIP_CONFIGURATION r{};
      std::memset(&r, 'Z', sizeof r);
      std::memset(r.StringDescriptors, 'y', sizeof r.StringDescriptors);
      r.StringDescriptors[0] = static_cast<UCHAR>(a);
      // b becomes the second descriptor's length only when a points inside the area.
      if (a < 128) r.StringDescriptors[a] = static_cast<UCHAR>(b);
      for (const auto& text : ReadStringDescriptors(r)) {
        // A text can hold at most (128 - 2) / 2 = 63 units.
        EXPECT_LE(text.size(), 63u);
        EXPECT_EQ(text.find(u'Z'), std::u16string::npos) << a << " " << b;
        // A unit made of a 'y' byte and a 'Z' byte would mean the read straddled the area's end.
        EXPECT_EQ(text.find(u'\u5A79'), std::u16string::npos) << a << " " << b;
      }
    }
  }
}
