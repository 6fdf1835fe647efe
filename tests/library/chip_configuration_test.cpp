/*
 * Tests CheckChipConfiguration, the check on the record the chip holds. Each record is built with
 * its string area laid out byte by byte, and each case changes one thing. Record and SetArea write
 * the area directly, so headers that the dialog would never produce can still be made. Every
 * acceptance case starts from Valid, applies its change, and expects both the verdict and an
 * unchanged record. A last test sweeps the header bytes that steer the walk, under
 * AddressSanitizer, to show the walk never reads outside the record.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/pyrene.h"

namespace {

// A record whose area holds the three texts as string descriptors, as the dialog builds it. Texts
// longer than the area run on into the fields behind it, as such a record would on the wire.
VX_CHIP_CONFIGURATION Record(std::u16string manufacturer, std::u16string product, std::u16string serial) {
  // Zeroed first, so every byte behind the last descriptor reads 0; LayoutExample checks this up
  // to byte 128.
  VX_CHIP_CONFIGURATION r{};
  auto* bytes = reinterpret_cast<UCHAR*>(&r);
  std::size_t at = VX_STRING_AREA_OFFSET;
  // put drops any write past the end of the record, so an overlong text is cut there instead of
  // overrunning. Bytes between the area's end and the record's end still land in the fields behind
  // the area.
  auto put = [&](std::size_t offset, UCHAR value) {
    if (offset < sizeof r) bytes[offset] = value;
  };
  for (const auto& text : {manufacturer, product, serial}) {
    // Each descriptor starts with a length byte that counts its own two header bytes plus two per
    // UTF-16 unit, then type 3. For "Ab" that is 2 + 2*2 = 6.
    put(at, static_cast<UCHAR>(2 + 2 * text.size()));
    put(at + 1, 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Units are written little-endian, low byte first, so U+012C becomes 0x2C then 0x01.
      put(at + 2 + 2 * i, static_cast<UCHAR>(text[i] & 0xFF));
      put(at + 3 + 2 * i, static_cast<UCHAR>(text[i] >> 8));
    }
    // The next descriptor starts right behind this one. With Valid the three take 14 + 60 + 26 =
    // 100 bytes of the area.
    at += 2 + 2 * text.size();
  }
  return r;
}

// The baseline every acceptance case starts from: two printable texts and an alphanumeric serial.
VX_CHIP_CONFIGURATION Valid() { return Record(u"Tavrel", u"Tavrel SuperSpeed-FIFO Bridge", u"000000000001"); }

// One row of AcceptanceRules: change is applied to a fresh Valid record, and accepted is the
// verdict expected from CheckChipConfiguration.
struct Case {
  const char* name;
  std::function<void(VX_CHIP_CONFIGURATION&)> change;
  bool accepted;
};

// The area starts with `bytes`; the rest holds the printable text "aaa...".
void SetArea(VX_CHIP_CONFIGURATION& r, std::vector<UCHAR> bytes) {
  // Each UTF-16 unit of the filler is 'a' then 0, so every byte read as text is printable. Only
  // the header bytes passed in decide the outcome.
  for (std::size_t i = 0; i < sizeof r.StringDescriptors; i += 2) {
    r.StringDescriptors[i] = 'a';
    r.StringDescriptors[i + 1] = 0;
  }
  // The leading bytes overwrite the filler. For example, {128, 3} makes the first descriptor claim
  // the whole 128-byte area.
  if (!bytes.empty()) std::memcpy(r.StringDescriptors, bytes.data(), bytes.size());
}

}  // namespace

TEST(ChipConfiguration, LayoutExample) {
  const auto r = Record(u"Ab", u"Cd", u"1");
  // Lengths 6, 6 and 4 follow from 2 + 2 per unit. The comparison holds only when
  // VX_STRING_AREA_OFFSET is where StringDescriptors begins.
  const UCHAR expected[] = {6, 3, 'A', 0, 'b', 0, 6, 3, 'C', 0, 'd', 0, 4, 3, '1', 0};
  EXPECT_EQ(std::memcmp(r.StringDescriptors, expected, sizeof expected), 0);
  for (std::size_t i = sizeof expected; i < 128; ++i) EXPECT_EQ(r.StringDescriptors[i], 0);
}

TEST(ChipConfiguration, AcceptanceRules) {
  // Sized so the descriptors measure 2 + 2*15 = 32, 2 + 2*31 = 64 and 32, exactly filling the
  // 128-byte area. One more serial unit makes 130, which must be refused.
  const std::u16string m15(15, u'M'), p31(31, u'P'), s15(15, u'7');
  // Manufacturer and product units pass as printable ASCII other than comma, or as wide units such
  // as U+012C and U+4E2D, judged whole. The serial is judged by each unit's low byte, which must
  // be an ASCII letter or digit.
  const Case cases[] = {
      {"the default form", [](auto&) {}, true},
      {"three empty texts", [](auto& r) { r = Record(u"", u"", u""); }, true},
      {"lengths 32 64 32 fill the area", [&](auto& r) { r = Record(m15, p31, s15); }, true},
      {"lengths 32 64 34 sum to 130", [&](auto& r) { r = Record(m15, p31, s15 + u"8"); }, false},
      {"odd first length", [](auto& r) { r.StringDescriptors[0] = 31; }, false},
      {"odd third length",
       [](auto& r) {
         r = Record(u"a", u"b", u"c");
         r.StringDescriptors[9] = 5;
       },
       false},
      {"second type not 3", [](auto& r) { r.StringDescriptors[14] = 2; }, false},
      {"third type not 3",
       [](auto& r) {
         r = Record(u"a", u"b", u"c");
         r.StringDescriptors[9] = 0x23;
       },
       false},
      {"an area of zeros", [](auto& r) { std::memset(r.StringDescriptors, 0, 128); }, false},
      {"00 03: all three read from offset 4", [](auto& r) { SetArea(r, {0, 3}); }, true},
      {"00 03 with FIFOClock 2",
       [](auto& r) {
         // The area itself passes here, so the refusal comes from FIFOClock alone.
         SetArea(r, {0, 3});
         r.FIFOClock = 2;
       },
       false},
      {"first 128: next two on bInterval 0 and PowerAttributes 3",
       [](auto& r) {
         // A first length of 128 uses the whole area, so the second and third headers are read
         // from the fields behind it: bInterval as a length and PowerAttributes as a type.
         SetArea(r, {128, 3});
         r.bInterval = 0;
         r.PowerAttributes = 3;
       },
       true},
      {"first 128 with bInterval 9",
       [](auto& r) {
         SetArea(r, {128, 3});
         // An odd length read from bInterval refuses the record just as an odd length inside the
         // area does.
         r.bInterval = 9;
         r.PowerAttributes = 3;
       },
       false},
      {"first 128 with PowerAttributes 0x80",
       [](auto& r) {
         SetArea(r, {128, 3});
         // PowerAttributes, read as a descriptor type, must be 3.
         r.PowerAttributes = 0x80;
       },
       false},
      {"comma in manufacturer", [](auto& r) { r = Record(u"a,b", u"x", u"1"); }, false},
      {"comma in product", [](auto& r) { r = Record(u"a", u"x,", u"1"); }, false},
      {"space in manufacturer", [](auto& r) { r = Record(u"a b", u"x", u"1"); }, true},
      {"tab in manufacturer", [](auto& r) { r = Record(u"a\tb", u"x", u"1"); }, false},
      {"U+007F in product", [](auto& r) { r = Record(u"a", u"x\u007F", u"1"); }, false},
      {"U+0000 in product", [](auto& r) { r = Record(u"a", std::u16string(u"x\0y", 3), u"1"); }, false},
      {"U+00E9 in manufacturer", [](auto& r) { r = Record(u"caf\u00E9", u"x", u"1"); }, false},
      {"U+012C has a comma low byte but a high byte", [](auto& r) { r = Record(u"\u012C", u"x", u"1"); }, true},
      {"U+4E2D in product", [](auto& r) { r = Record(u"a", u"\u4E2D", u"1"); }, true},
      {"serial 0Az9", [](auto& r) { r = Record(u"a", u"b", u"0Az9"); }, true},
      {"serial with hyphen", [](auto& r) { r = Record(u"a", u"b", u"12-3"); }, false},
      {"serial with space", [](auto& r) { r = Record(u"a", u"b", u"12 3"); }, false},
      {"serial with underscore", [](auto& r) { r = Record(u"a", u"b", u"_"); }, false},
      {"serial U+0141: only the low byte 0x41 counts", [](auto& r) { r = Record(u"a", u"b", u"\u0141"); }, true},
      {"serial U+0100: low byte 0", [](auto& r) { r = Record(u"a", u"b", u"\u0100"); }, false},
      {"serial byte 0xC1 is not alphanumeric", [](auto& r) { r = Record(u"a", u"b", u"\u00C1"); }, false},
      {"FIFOClock 1", [](auto& r) { r.FIFOClock = 1; }, true},
      {"FIFOClock 2", [](auto& r) { r.FIFOClock = 2; }, false},
      {"FIFOClock 255", [](auto& r) { r.FIFOClock = 255; }, false},
      {"fields that are not looked at",
       [](auto& r) {
         // None of these fields takes part in the verdict, even with values that look out of
         // range.
         r.FIFOMode = 7;
         r.ChannelConfig = 200;
         r.PowerConsumption = 5000;
         r.bInterval = 0;
         r.OptionalFeatureSupport = 0x0FFF;
         r.StringDescriptors[127] = 0xFF;  // behind the third descriptor
       },
       true},
  };
  for (const auto& c : cases) {
    auto r = Valid();
    c.change(r);
    // Copied after the change, so the memcmp shows CheckChipConfiguration left every byte as it
    // was.
    const auto before = r;
    EXPECT_EQ(CheckChipConfiguration(r), c.accepted) << c.name;
    EXPECT_EQ(std::memcmp(&before, &r, sizeof r), 0) << c.name << ": the check changed the record";
  }
}

TEST(ChipConfiguration, NeverReadsOutsideTheRecordWhateverTheBytes) {
  // Under AddressSanitizer a read outside the heap block would stop the test. Exhaustive over the
  // header bytes that steer the walk, with every other area byte 0xFF or 0x03.
  for (int fill : {0x00, 0x03, 0xFF}) {
    for (int length = 0; length < 256; ++length) {
      // A heap block of exactly the record's size lets AddressSanitizer flag a read even one byte
      // past its end.
      auto* r = new VX_CHIP_CONFIGURATION;
      std::memset(r, fill, sizeof *r);
      r->StringDescriptors[0] = static_cast<UCHAR>(length);
      r->StringDescriptors[1] = 3;
      const bool accepted = CheckChipConfiguration(*r);
      // Only lengths above 128 or odd are pinned to a refusal. Even lengths up to 128 may go
      // either way depending on the fill; for them, the test asks only that nothing outside the
      // block is read.
      if (length > 128 || length % 2 != 0) {
        EXPECT_FALSE(accepted) << fill << " " << length;
      }
      delete r;
    }
  }
}
