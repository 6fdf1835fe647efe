// SaveDataFromUI: the form's rules in their order, the user line of the first that fails, and the
// record that the controls pack into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/resource.h"
#include "platform/win32/wtext.h"
#include "tests/app/form_dialog_harness.h"

namespace {

using Lines = std::vector<std::string>;

// This is the first log line of every SaveDataFromUI call. A call whose rules all pass logs only
// this line, unless battery charging is on.
const std::string kTrace = "T SaveDataFromUI";
const std::u16string kEmoji = u"\U0001F600";  // outside the BMP: two UTF-16 units

// These are the two log lines of a call stopped by a rule: the trace line, then that rule's
// message as a user line.
Lines Failed(const std::string& userLine) { return {kTrace, "U " + userLine}; }

// Builds a string rule's message. LengthLine("Serial Number", 15, 16) gives "ERROR. Serial Number
// should have a maximum of 15 bytes and minimum of 1 byte! Input has 16 bytes!", where the counts
// are UTF-16 units although the text says bytes.
std::string LengthLine(const char* what, int limit, int length) {
  return std::string("ERROR. ") + what + " should have a maximum of " + std::to_string(limit) +
         " bytes and minimum of 1 byte! Input has " + std::to_string(length) + " bytes!";
}

// Packs the form as it stands into a zeroed record.
struct Packed {
  BOOL ok;
  VX_CHIP_CONFIGURATION record;
};
Packed Pack(FormDialog& dialog) {
  Packed packed{FALSE, {}};
  // The memset also zeroes padding bytes, which matters because the default-form test compares
  // whole records with memcmp.
  std::memset(&packed.record, 0, sizeof packed.record);
  // The record is written field by field up to the first rule that fails, so every field past that
  // rule keeps this zero; the cases that expect 0 after a failure rely on it.
  packed.ok = dialog.SaveDataFromUI(&packed.record);
  return packed;
}

using FormToRecord = FormDialogTest;

// The untouched form must pack into exactly this record, byte for byte, and log nothing but the
// trace line.
TEST_P(FormToRecord, TheDefaultFormPacksIntoTheFactoryRecord) {
  Run([&](FormDialog& dialog, HWND) {
    const Packed packed = Pack(dialog);
    ASSERT_TRUE(packed.ok);
    EXPECT_EQ(NewLogLines(), Lines{kTrace});
    VX_CHIP_CONFIGURATION expected;
    // Zeroing the padding here as well makes the final memcmp compare only the fields.
    std::memset(&expected, 0, sizeof expected);
    expected.VendorID = 0x2B1E;
    expected.ProductID = 0x7E32;
    // The manufacturer "Tavrel" is the first string descriptor: length byte 2 + 2 * 6 = 14, type
    // 3, then each character as a UTF-16 unit, low byte first.
    const UCHAR area[] = {14, 3, 'T', 0, 'a', 0, 'v', 0, 'r', 0, 'e', 0, 'l', 0};
    std::memcpy(expected.StringDescriptors, area, sizeof area);
    const char* description = "Tavrel SuperSpeed-FIFO Bridge";
    // The description's 29 characters follow at offset 14 and take 2 + 2 * 29 = 60 bytes, ending
    // at 74; the high byte of each unit stays zero from the memset.
    expected.StringDescriptors[14] = 2 + 2 * 29;
    expected.StringDescriptors[15] = 3;
    for (int i = 0; i < 29; ++i) expected.StringDescriptors[16 + 2 * i] = static_cast<UCHAR>(description[i]);
    // The serial number "000000000001" starts at 14 + 60 = 74 and takes 2 + 2 * 12 = 26 bytes, up
    // to offset 100.
    expected.StringDescriptors[74] = 2 + 2 * 12;
    expected.StringDescriptors[75] = 3;
    for (int i = 0; i < 12; ++i) expected.StringDescriptors[76 + 2 * i] = i == 11 ? '1' : '0';
    // These are the form's defaults: interval 9, self-powered and remote wakeup checked (0xE0), 96
    // mA stored as typed, and Sigma at index 1. FIFOClock, ChannelConfig and every other unset
    // field must come out zero from the default selections and unchecked boxes.
    expected.bInterval = 9;
    expected.PowerAttributes = 0xE0;
    expected.PowerConsumption = 96;
    expected.FIFOMode = VX_MODE_SIGMA;
    // MSIOControl carries 0x00010800 even with every drive list at index 0; the drive lists only
    // add bits 0-1 and 4-5.
    expected.MSIOControl = 0x00010800;
    EXPECT_EQ(std::memcmp(&packed.record, &expected, sizeof expected), 0);
    EXPECT_TRUE(CheckChipConfiguration(packed.record));
  });
}

// Each case sets both edits, packs, and checks which rule fired and what reached the record.
TEST_P(FormToRecord, VendorAndProductIdentifiersAreZeroXAndUpToFourHexDigitsInSixUnits) {
  struct Case {
    std::u16string vendor;
    std::u16string product;
    Lines lines;
    // This is the VendorID expected afterwards. A failing vendor leaves it zero, while a failing
    // product leaves the parsed vendor in place.
    USHORT vendorId;
    USHORT productId;
  };
  const std::string vendorHex = "ERROR. Vendor ID should be in hex format!";
  const std::string vendorWide = "ERROR. Vendor ID should be have a 16-bit value!";
  const std::string productHex = "ERROR. Product ID should be in hex format!";
  const std::string productWide = "ERROR. Product ID should be have a 16-bit value!";
  // Only a lower-case "0x" followed by one to four hex digits passes. "0X", no prefix, a bare
  // "0x", non-hex digits and a leading space all give the format message. Length is counted in
  // units, so "0x00001" fails the 16-bit rule though its value is 1, and "0X12345" shows the
  // format is judged before the length.
  const Case cases[] = {
      {u"0x1234", u"0x7E32", {kTrace}, 0x1234, 0x7E32},
      {u"0x1", u"0xabcd", {kTrace}, 0x0001, 0xABCD},
      {u"0X1234", u"0x7E32", Failed(vendorHex), 0, 0},
      {u"1234", u"0x7E32", Failed(vendorHex), 0, 0},
      {u"0x", u"0x7E32", Failed(vendorHex), 0, 0},
      {u"0xZZ", u"0x7E32", Failed(vendorHex), 0, 0},
      {u" 0x1234", u"0x7E32", Failed(vendorHex), 0, 0},
      {u"", u"", Failed(vendorHex), 0, 0},  // the product is not looked at
      {u"0x12345", u"0x7E32", Failed(vendorWide), 0, 0},
      {u"0x00001", u"0x7E32", Failed(vendorWide), 0, 0},
      {u"0X12345", u"0x7E32", Failed(vendorHex), 0, 0},  // the format before the length
      {u"0x1234", u"0X7E32", Failed(productHex), 0x1234, 0},
      {u"0x1234", u"", Failed(productHex), 0x1234, 0},
      {u"0x1234", u"0x7E320", Failed(productWide), 0x1234, 0},
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    for (const Case& c : cases) {
      SCOPED_TRACE(vxplat::ToUtf8(u"vendor '" + c.vendor + u"' product '" + c.product + u"'"));
      Control(hwnd, IDC_VENDOR_ID).SetText(c.vendor);
      Control(hwnd, IDC_PRODUCT_ID).SetText(c.product);
      const Packed packed = Pack(dialog);
      // A passing call logs just the trace line, so a one-line expectation marks success.
      EXPECT_EQ(packed.ok, c.lines.size() == 1 ? TRUE : FALSE);
      EXPECT_EQ(NewLogLines(), c.lines);
      // When only the product fails, VendorID already holds 0x1234: the vendor is stored before
      // the product is checked.
      EXPECT_EQ(packed.record.VendorID, c.vendorId);
      EXPECT_EQ(packed.record.ProductID, c.productId);
    }
  });
}

// Each string needs 1 to its limit of UTF-16 units, and the serial number's rule runs first, then
// the description's, then the manufacturer's.
TEST_P(FormToRecord, StringLengthsAreUtf16UnitsCheckedSerialNumberFirst) {
  struct Case {
    std::u16string manufacturer;
    std::u16string description;
    std::u16string serial;
    Lines lines;
  };
  // Each of these is one unit over its field's limit of 15, 31 and 15.
  const std::u16string m16(16, u'M'), d32(32, u'D'), s16(16, u'1');
  // The first failing string, in the order serial, description, manufacturer, names the message,
  // so with all three empty the serial reports 0. Fourteen digits and an emoji are 15 characters
  // but 16 units and fail; 13 letters and an emoji make exactly 15 units and pass.
  const Case cases[] = {
      {u"", u"", u"", Failed(LengthLine("Serial Number", 15, 0))},
      {m16, d32, s16, Failed(LengthLine("Serial Number", 15, 16))},
      {u"M", u"D", std::u16string(14, u'1') + kEmoji, Failed(LengthLine("Serial Number", 15, 16))},
      {m16, u"", u"1", Failed(LengthLine("Description", 31, 0))},
      {m16, d32, u"1", Failed(LengthLine("Description", 31, 32))},
      {m16, u"D", u"1", Failed(LengthLine("Manufacturer", 15, 16))},
      {u"", u"D", u"1", Failed(LengthLine("Manufacturer", 15, 0))},
      {std::u16string(14, u'M') + kEmoji, u"D", u"1", Failed(LengthLine("Manufacturer", 15, 16))},
      {std::u16string(13, u'M') + kEmoji, u"D", u"1", {kTrace}},
      {std::u16string(15, u'M'), std::u16string(31, u'D'), std::u16string(15, u'1'), {kTrace}},
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    for (const Case& c : cases) {
      SCOPED_TRACE(vxplat::ToUtf8(c.manufacturer + u" / " + c.description + u" / " + c.serial));
      Control(hwnd, IDC_MANUFACTURER).SetText(c.manufacturer);
      Control(hwnd, IDC_DESCRIPTION).SetText(c.description);
      Control(hwnd, IDC_SERIAL_NUMBER).SetText(c.serial);
      // Only the verdict and the log are checked here; the next test checks the packed bytes.
      EXPECT_EQ(Pack(dialog).ok, c.lines.size() == 1 ? TRUE : FALSE);
      EXPECT_EQ(NewLogLines(), c.lines);
    }
  });
}

TEST_P(FormToRecord, TheThreeStringsBecomeDescriptorsBackToBackInTheArea) {
  Run([&](FormDialog& dialog, HWND hwnd) {
    const Control manufacturer(hwnd, IDC_MANUFACTURER), description(hwnd, IDC_DESCRIPTION), serial(hwnd, IDC_SERIAL_NUMBER);
    {
      manufacturer.SetText(u"abc");
      description.SetText(u"d");
      serial.SetText(u"1");
      const Packed packed = Pack(dialog);
      ASSERT_TRUE(packed.ok);
      // "abc" takes 2 + 2 * 3 = 8 bytes, then "d" and "1" take 4 bytes each at offsets 8 and 12,
      // with no gap between descriptors; the rest of the 128 bytes compared stay zero.
      UCHAR expected[128] = {8, 3, 0x61, 0, 0x62, 0, 0x63, 0, 4, 3, 0x64, 0, 4, 3, 0x31, 0};
      EXPECT_EQ(std::memcmp(packed.record.StringDescriptors, expected, sizeof expected), 0);
    }
    {
      // 15, 31 and 15 units fill the area exactly; a character outside the BMP goes as its two units.
      manufacturer.SetText(std::u16string(13, u'M') + kEmoji);
      description.SetText(std::u16string(31, u'D'));
      serial.SetText(std::u16string(14, u'0') + u"Z");
      const Packed packed = Pack(dialog);
      ASSERT_TRUE(packed.ok);
      const UCHAR* area = packed.record.StringDescriptors;
      // The manufacturer's 15 units make a 32-byte descriptor: 2 header bytes plus 30.
      EXPECT_EQ(std::vector<UCHAR>(area, area + 2), (std::vector<UCHAR>{32, 3}));
      // Offsets 26 to 31 hold the last 'M' (unit 12, at 2 + 2 * 12 = 26) and then the emoji's two
      // surrogate units, each low byte first.
      EXPECT_EQ(std::vector<UCHAR>(area + 26, area + 32), (std::vector<UCHAR>{'M', 0, 0x3D, 0xD8, 0x00, 0xDE}));
      // The description starts at 32 with length 2 + 2 * 31 = 64.
      EXPECT_EQ(std::vector<UCHAR>(area + 32, area + 36), (std::vector<UCHAR>{64, 3, 'D', 0}));
      // The description's last unit sits at 32 + 2 + 2 * 30 = 94, and the serial's header follows
      // at 96 with length 2 + 2 * 15 = 32.
      EXPECT_EQ(std::vector<UCHAR>(area + 94, area + 100), (std::vector<UCHAR>{'D', 0, 32, 3, '0', 0}));
      // The serial's last unit lands at 126, so 32 + 64 + 32 fills all 128 bytes.
      EXPECT_EQ(std::vector<UCHAR>(area + 126, area + 128), (std::vector<UCHAR>{'Z', 0}));
      EXPECT_TRUE(CheckChipConfiguration(packed.record));
    }
  });
}

// Power text is read as a decimal number that must lie in 0 to 900, and every failure gives the
// same "exceed 900 mA" message.
TEST_P(FormToRecord, PowerIsADecimalNumberFrom0To900AndTheRadiosGiveTheAttributes) {
  struct Case {
    std::u16string text;
    bool ok;
    USHORT milliamps;
  };
  // Leading blanks and a plus sign pass, and text after the digits is ignored, so "96mA" gives 96.
  // Values do not wrap: "65632" (65536 + 96) and "4294967296" (2^32) fail rather than passing as
  // 96 or 0. A failing power leaves PowerConsumption zero.
  const Case cases[] = {
      {u"0", true, 0},      {u"900", true, 900},   {u"96mA", true, 96},        {u" +5", true, 5},
      {u"901", false, 0},   {u"-1", false, 0},     {u"65632", false, 0},       {u"", false, 0},
      {u"mA", false, 0},    {u"4294967296", false, 0},
  };
  struct Attributes {
    bool self;
    bool wakeup;
    UCHAR expected;
  };
  // The attributes start from 0x80; self-powered adds 0x40 and remote wakeup adds 0x20, so both
  // give 0xE0 and neither gives 0x80.
  const Attributes attributes[] = {{true, true, 0xE0}, {true, false, 0xC0}, {false, true, 0xA0}, {false, false, 0x80}};
  Run([&](FormDialog& dialog, HWND hwnd) {
    for (const Case& c : cases) {
      SCOPED_TRACE(vxplat::ToUtf8(u"'" + c.text + u"'"));
      Control(hwnd, IDC_MAX_POWER).SetText(c.text);
      const Packed packed = Pack(dialog);
      EXPECT_EQ(packed.ok, c.ok ? TRUE : FALSE);
      EXPECT_EQ(NewLogLines(), c.ok ? Lines{kTrace} : Failed("ERROR. Power consumption should not exceed 900 mA!"));
      EXPECT_EQ(packed.record.PowerConsumption, c.milliamps);
    }
    // Restores a valid power, since the last case left a value that fails the rule.
    Control(hwnd, IDC_MAX_POWER).SetText(u"96");
    for (const Attributes& a : attributes) {
      SCOPED_TRACE(a.expected);
      // The bus-powered radio is not read: only the self-powered one counts.
      Control(hwnd, IDC_SELF_POWERED).Check(a.self);
      Control(hwnd, IDC_BUS_POWERED).Check(true);
      Control(hwnd, IDC_REMOTE_WAKEUP).Check(a.wakeup);
      EXPECT_EQ(Pack(dialog).record.PowerAttributes, a.expected);
    }
  });
}

// Each list packs by its selected index. In Kappa mode the channel combo itself switches to one
// channel when it holds 4 channels, 2 channels or nothing.
TEST_P(FormToRecord, ListsGiveTheirIndexAndKappaForcesOneChannelEvenWhenALaterRuleFails) {
  struct Case {
    int clock;
    int mode;
    int channel;
    UCHAR fifoClock;
    UCHAR fifoMode;
    UCHAR channelConfig;
    int channelShown;  // the combo afterwards
  };
  // With no selections the call still passes and packs 66 MHz, Sigma and 4 channels, and the combo
  // stays unselected. Kappa keeps "1 OUT Pipe"; the forced choice shows as index 2, "1 Channel".
  const Case cases[] = {
      {0, 1, 0, VX_CLOCK_100_MHZ, VX_MODE_SIGMA, VX_CHANNELS_4, 0},
      {1, 1, 4, VX_CLOCK_66_MHZ, VX_MODE_SIGMA, VX_CHANNELS_IN_PIPE, 4},
      {-1, -1, -1, VX_CLOCK_66_MHZ, VX_MODE_SIGMA, VX_CHANNELS_4, -1},  // no selections
      {0, 0, 0, VX_CLOCK_100_MHZ, VX_MODE_KAPPA, VX_CHANNELS_1, 2},
      {0, 0, 1, VX_CLOCK_100_MHZ, VX_MODE_KAPPA, VX_CHANNELS_1, 2},
      {0, 0, -1, VX_CLOCK_100_MHZ, VX_MODE_KAPPA, VX_CHANNELS_1, 2},
      {0, 0, 3, VX_CLOCK_100_MHZ, VX_MODE_KAPPA, VX_CHANNELS_OUT_PIPE, 3},
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    const Control clock(hwnd, IDC_FIFO_CLOCK), mode(hwnd, IDC_FIFO_MODE), channel(hwnd, IDC_CHANNEL_CONFIG);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.clock << " " << c.mode << " " << c.channel);
      clock.Select(c.clock);
      mode.Select(c.mode);
      channel.Select(c.channel);
      const Packed packed = Pack(dialog);
      EXPECT_TRUE(packed.ok);
      EXPECT_EQ(packed.record.FIFOClock, c.fifoClock);
      EXPECT_EQ(packed.record.FIFOMode, c.fifoMode);
      EXPECT_EQ(packed.record.ChannelConfig, c.channelConfig);
      // Packing writes back to the form: the combo shows the forced selection afterwards.
      EXPECT_EQ(channel.Selection(), c.channelShown);
    }
    // The forced choice stays when the interval rule then fails.
    mode.Select(VX_MODE_KAPPA);
    // The enum values serve directly as list indexes here.
    channel.Select(VX_CHANNELS_2);
    // An interval of 0 breaks a rule that runs after the channel choice is made.
    Control(hwnd, IDC_BINTERVAL).SetText(u"0");
    // The loop above never read the log, so this drops its lines and leaves only the next call's.
    NewLogLines();
    const Packed packed = Pack(dialog);
    EXPECT_FALSE(packed.ok);
    EXPECT_EQ(NewLogLines(), Failed("bInterval ERROR. Invalid input. Valid range is 1 - 16. "));
    // Both the record and the combo keep the forced single channel, so the forcing happens before
    // the interval rule stops the call.
    EXPECT_EQ(packed.record.ChannelConfig, VX_CHANNELS_1);
    EXPECT_EQ(channel.Selection(), VX_CHANNELS_1);
  });
}

TEST_P(FormToRecord, BatteryChargingPinsMustDifferAndCountOnlyWhileChargingIsOn) {
  struct Case {
    bool charging;
    int dcp, cdp, sdp, byDefault;
    Lines lines;
    UCHAR pins;
  };
  const std::string unique = "ERROR. Battery Charging Pin Configuration should be unique for each type!";
  // Pins pack two bits each with DCP highest, so 3,2,1,0 gives 11 10 01 00 = 0xE4 and 0,1,2,3
  // gives 0x1B. Any two equal lists fail, including DCP against default. With charging off,
  // duplicates pass and the byte stays zero. A passing charging call logs the packed byte as an
  // extra user line.
  const Case cases[] = {
      {true, 3, 2, 1, 0, {kTrace, "U BatteryChargingGPIOConfig: 0xE4"}, 0xE4},
      {true, 0, 1, 2, 3, {kTrace, "U BatteryChargingGPIOConfig: 0x1B"}, 0x1B},
      {true, 3, 3, 1, 0, Failed(unique), 0},
      {true, 3, 2, 1, 1, Failed(unique), 0},
      {true, 0, 2, 1, 0, Failed(unique), 0},
      {false, 3, 3, 3, 3, {kTrace}, 0},
      {false, 3, 2, 1, 0, {kTrace}, 0},
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.charging << " " << c.dcp << c.cdp << c.sdp << c.byDefault);
      Control(hwnd, IDC_BATTERY_CHARGING).Check(c.charging);
      Control(hwnd, IDC_BC_DCP).Select(c.dcp);
      Control(hwnd, IDC_BC_CDP).Select(c.cdp);
      Control(hwnd, IDC_BC_SDP).Select(c.sdp);
      Control(hwnd, IDC_BC_DEFAULT).Select(c.byDefault);
      const Packed packed = Pack(dialog);
      // Success is read from the last line rather than the line count, because a passing charging
      // call logs two lines.
      EXPECT_EQ(packed.ok, c.lines.back().rfind("U ERROR.", 0) == 0 ? FALSE : TRUE);
      EXPECT_EQ(NewLogLines(), c.lines);
      EXPECT_EQ(packed.record.BatteryChargingGPIOConfig, c.pins);
      // The enable bit follows the box even when the pins fail, so it is written before the
      // uniqueness rule.
      EXPECT_EQ(packed.record.OptionalFeatureSupport & BatteryChargingEnabled, c.charging ? BatteryChargingEnabled : 0);
    }
  });
}

TEST_P(FormToRecord, FeatureBitsFromTheUnderrunChoiceAndTheNotifications) {
  struct Case {
    bool ignoreUnderrun;
    bool busWidth;
    bool maxPacket;
    std::vector<int> notify;  // channels 1 to 4
    USHORT features;
  };
  // Ignoring session underrun sets 0x0002, and with the bus-width radio 0x03C0 more; with the box
  // unchecked, neither radio adds anything. Channel n's notification sets 0x0004 << (n - 1), so
  // channels 2 and 4 give 0x0008 | 0x0020 = 0x0028.
  const Case cases[] = {
      {false, true, false, {}, 0x0000},  // the bus-width radio counts only with the box checked
      {false, false, true, {}, 0x0000},
      {true, true, false, {}, 0x03C2},
      {true, false, true, {}, 0x0002},
      {true, false, false, {}, 0x0002},  // the MaxPacketSize radio is not read
      {false, false, false, {1}, 0x0004},
      {false, false, false, {2, 4}, 0x0028},
      {false, false, false, {1, 2, 3, 4}, 0x003C},
  };
  const int notifyIds[] = {IDC_NOTIFY_CH1, IDC_NOTIFY_CH2, IDC_NOTIFY_CH3, IDC_NOTIFY_CH4};
  Run([&](FormDialog& dialog, HWND hwnd) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.features);
      Control(hwnd, IDC_IGNORE_SESSION_UNDERRUN).Check(c.ignoreUnderrun);
      Control(hwnd, IDC_UNDERRUN_BUSWIDTH).Check(c.busWidth);
      Control(hwnd, IDC_UNDERRUN_MAXPACKET).Check(c.maxPacket);
      // Every notification box is set on every case, so no check carries over from the case
      // before.
      for (int channel = 1; channel <= 4; ++channel)
        Control(hwnd, notifyIds[channel - 1]).Check(std::find(c.notify.begin(), c.notify.end(), channel) != c.notify.end());
      const Packed packed = Pack(dialog);
      EXPECT_TRUE(packed.ok);
      EXPECT_EQ(packed.record.OptionalFeatureSupport, c.features);
    }
  });
}

TEST_P(FormToRecord, DriveStrengthsGoToTheirBitFields) {
  struct Case {
    int fifoData, fifoClock, gpio0, gpio1;
    ULONG msio;
    ULONG gpio;
  };
  // The FIFO data list fills bits 0-1 and the FIFO clock list bits 4-5 of MSIOControl, beside the
  // fixed 0x00010800, so 3 and 2 give 0x00010823. GPIO0 and GPIO1 take bits 8-9 and 10-11 of
  // GPIOControl, so 1 and 2 give 0x100 | 0x800 = 0x900.
  const Case cases[] = {
      {0, 0, 0, 0, 0x00010800, 0x00000000},
      {3, 2, 0, 0, 0x00010823, 0x00000000},
      {0, 0, 1, 2, 0x00010800, 0x00000900},
      {3, 3, 3, 3, 0x00010833, 0x00000F00},
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.msio);
      Control(hwnd, IDC_FIFO_DATA_DRIVE).Select(c.fifoData);
      Control(hwnd, IDC_FIFO_CLOCK_DRIVE).Select(c.fifoClock);
      Control(hwnd, IDC_GPIO0_DRIVE).Select(c.gpio0);
      Control(hwnd, IDC_GPIO1_DRIVE).Select(c.gpio1);
      const Packed packed = Pack(dialog);
      EXPECT_TRUE(packed.ok);
      EXPECT_EQ(packed.record.MSIOControl, c.msio);
      EXPECT_EQ(packed.record.GPIOControl, c.gpio);
    }
  });
}

TEST_P(FormToRecord, TheIntervalFrom1To16IsReadFromTheEditEvenWhileItIsDisabled) {
  struct Case {
    std::u16string text;
    bool ok;
    UCHAR interval;
  };
  // Only decimal numbers 1 to 16 pass. A leading letter, a negative number or an empty edit fail,
  // a value past 32 bits is caught rather than wrapped, and a failure leaves bInterval zero.
  const Case cases[] = {
      {u"9", true, 9},    {u"1", true, 1},     {u"16", true, 16},       {u"0", false, 0},
      {u"17", false, 0},  {u"", false, 0},     {u"x9", false, 0},       {u"-1", false, 0},
      {u"4294967305", false, 0},  // 2^32 + 9: beyond 32 bits, not 9
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    const Control interval(hwnd, IDC_BINTERVAL);
    // The edit is disabled in the default form, yet its text is still validated and packed.
    ASSERT_FALSE(interval.Enabled());
    for (const Case& c : cases) {
      SCOPED_TRACE(vxplat::ToUtf8(u"'" + c.text + u"'"));
      interval.SetText(c.text);
      const Packed packed = Pack(dialog);
      EXPECT_EQ(packed.ok, c.ok ? TRUE : FALSE);
      EXPECT_EQ(NewLogLines(), c.ok ? Lines{kTrace} : Failed("bInterval ERROR. Invalid input. Valid range is 1 - 16. "));
      EXPECT_EQ(packed.record.bInterval, c.interval);
    }
  });
}

INSTANTIATE_ON_BOTH_THREADS(FormToRecord);

}  // namespace
