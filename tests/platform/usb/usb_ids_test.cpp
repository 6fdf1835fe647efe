/*
 * Checks the list of USB ids the family answers to, and ParseUsbIds, which parses a
 * comma-separated list of vendor:product hex pairs. Both tests start from a vector that already
 * holds {9, 9}. A successful parse appends after that entry. A failed parse leaves the vector as
 * it was and writes a single message giving the 1-based number of the first bad pair, with
 * unprintable bytes escaped.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/usb/usb_ids.h"

namespace {

using vxusb::ParseUsbIds;
using vxusb::UsbId;

TEST(UsbIds, FamilyIdentitiesAreTheMakersVendorWithBothDefaultProducts) {
  // Checks the order as well: the Vexor16 product comes before the Vexor32 product.
  EXPECT_THAT(vxusb::FamilyUsbIds(), ::testing::ElementsAre(UsbId{0x2B1E, 0x7E16}, UsbId{0x2B1E, 0x7E32}));
}

TEST(UsbIds, ParsesCommaSeparatedHexPairs) {
  struct Case {
    const char* text;
    std::vector<UsbId> ids;
  } cases[] = {
      {"", {}},
      {"  ", {}},
      {"1234:abcd", {{0x1234, 0xABCD}}},
      {"1:2, FFFF:0000 ,2b1e:7E16", {{0x0001, 0x0002}, {0xFFFF, 0x0000}, {0x2B1E, 0x7E16}}},
  };
  for (const auto& c : cases) {
    // The {9, 9} entry placed first shows that parsing appends and does not replace; blank text
    // appends nothing.
    std::vector<UsbId> ids{{9, 9}};
    std::string error;
    EXPECT_TRUE(ParseUsbIds(c.text, ids, error)) << c.text << ": " << error;
    std::vector<UsbId> expected{{9, 9}};
    expected.insert(expected.end(), c.ids.begin(), c.ids.end());
    EXPECT_EQ(ids, expected) << c.text;
  }
}

// Each case names the first bad pair only; pairs after it are not examined in the message.
TEST(UsbIds, RefusesAMalformedListWholeAndNamesTheFirstBadPair) {
  struct Case {
    const char* text;
    const char* pair;
    int number;
  } cases[] = {
      {"1234", "1234", 1},
      {"1234:abcd,", "", 2},
      {"1234:abcd,,5:6", "", 2},
      {"12345:1", "12345:1", 1},
      {"1:2,0x12:34", "0x12:34", 2},
      {"1:2:3", "1:2:3", 1},
      {"g:1", "g:1", 1},
      {":1", ":1", 1},
      {"1;2", "1;2", 1},
      {"-1:2", "-1:2", 1},
      // Shown on one line, and no escape sequence reaches the terminal.
      {"1:2,\x1b[2J\n3:4", "\\u001B[2J\\n3:4", 2},
      {"\xC3:1", "\\xC3:1", 1},
  };
  for (const auto& c : cases) {
    std::vector<UsbId> ids{{9, 9}};
    std::string error;
    EXPECT_FALSE(ParseUsbIds(c.text, ids, error)) << c.text;
    EXPECT_EQ(ids, (std::vector<UsbId>{{9, 9}})) << c.text;
    EXPECT_EQ(error, "VEXOR_USB_IDS: pair " + std::to_string(c.number) + " \"" + c.pair +
                         "\" is not vendor:product in hexadecimal (e.g. 1234:abcd); pairs are separated by commas");
  }
}

}  // namespace
