// SaveDataToUI: a record read from the chip shown in the controls, with the enable states that the
// record and the firmware version decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/resource.h"
#include "app/string_descriptors.h"
#include "platform/win32/wtext.h"
#include "tests/app/form_dialog_harness.h"

namespace {

// A record as the program writes it: every field a value that the form can show and pack back.
VX_CHIP_CONFIGURATION WrittenRecord() {
  VX_CHIP_CONFIGURATION r;
  // Zeroing the whole record, padding included, lets the first test compare the packed record with
  // this one byte for byte.
  std::memset(&r, 0, sizeof r);
  r.VendorID = 0x00AB;
  r.ProductID = 0xFFFF;
  // The emoji lies outside the BMP, so the description holds a surrogate pair of two UTF-16 units,
  // and that pair must survive the round trip.
  WriteStringDescriptors(r, u"abc", u"Cd \U0001F600", u"1");
  r.bInterval = 12;
  // 0xA0 sets bits 7 and 5 and leaves bit 6 clear, which the first test expects to show as bus
  // powered, not self powered, with remote wakeup checked.
  r.PowerAttributes = 0xA0;
  r.PowerConsumption = 500;
  r.FIFOClock = VX_CLOCK_66_MHZ;
  r.FIFOMode = VX_MODE_KAPPA;
  r.ChannelConfig = VX_CHANNELS_IN_PIPE;
  // The mix leaves some of the form's check boxes checked and others not, so a box read from the
  // wrong bit shows up in the first test.
  r.OptionalFeatureSupport = 0x03C2 | BatteryChargingEnabled | 0x0004 | 0x0010;
  // The first test expects the four pin combos to show 0, 1, 2 and 3 for this value; they are all
  // different, so packing back passes the check that each charging type has its own pin.
  r.BatteryChargingGPIOConfig = 0x1B;
  r.MSIOControl = 0x00010823;
  r.GPIOControl = 0x00000900;
  return r;
}

using RecordToForm = FormDialogTest;

TEST_P(RecordToForm, EveryFieldReachesItsControlAndPacksBackUnchanged) {
  Run([&](FormDialog& dialog, HWND hwnd) {
    // From 0x103 on, the interval edit and both session radios are enabled (see the firmware table
    // below), so every control can take part in the round trip.
    dialog.SetFirmwareVersion(0x103);
    const VX_CHIP_CONFIGURATION record = WrittenRecord();
    dialog.SaveDataToUI(&record);
    // NewLogLines yields only the lines written since its last call, so SaveDataToUI writes
    // exactly this one line.
    EXPECT_EQ(NewLogLines(), std::vector<std::string>{"T SaveDataToUI"});

    struct Text {
      int id;
      std::u16string text;
    };
    for (const Text& t : {Text{IDC_VENDOR_ID, u"0x00AB"}, Text{IDC_PRODUCT_ID, u"0xFFFF"}, Text{IDC_MANUFACTURER, u"abc"},
                          Text{IDC_DESCRIPTION, u"Cd \U0001F600"}, Text{IDC_SERIAL_NUMBER, u"1"},
                          Text{IDC_MAX_POWER, u"500"}, Text{IDC_BINTERVAL, u"12"}})
      EXPECT_EQ(Control(hwnd, t.id).Text(), t.text) << t.id;
    struct Check {
      int id;
      bool checked;
    };
    for (const Check& c : {Check{IDC_BUS_POWERED, true}, Check{IDC_SELF_POWERED, false}, Check{IDC_REMOTE_WAKEUP, true},
                           Check{IDC_IGNORE_SESSION_UNDERRUN, true}, Check{IDC_UNDERRUN_BUSWIDTH, true},
                           Check{IDC_UNDERRUN_MAXPACKET, false}, Check{IDC_NOTIFY_CH1, true}, Check{IDC_NOTIFY_CH2, false},
                           Check{IDC_NOTIFY_CH3, true}, Check{IDC_NOTIFY_CH4, false}, Check{IDC_BATTERY_CHARGING, true}})
      EXPECT_EQ(Control(hwnd, c.id).Checked(), c.checked) << c.id;
    struct Selection {
      int id;
      int index;
    };
    for (const Selection& s : {Selection{IDC_FIFO_CLOCK, 1}, Selection{IDC_FIFO_MODE, 0}, Selection{IDC_CHANNEL_CONFIG, 4},
                               Selection{IDC_FIFO_DATA_DRIVE, 3}, Selection{IDC_FIFO_CLOCK_DRIVE, 2},
                               Selection{IDC_GPIO0_DRIVE, 1}, Selection{IDC_GPIO1_DRIVE, 2}, Selection{IDC_BC_DCP, 0},
                               Selection{IDC_BC_CDP, 1}, Selection{IDC_BC_SDP, 2}, Selection{IDC_BC_DEFAULT, 3}})
      EXPECT_EQ(Control(hwnd, s.id).Selection(), s.index) << s.id;
    // These are enabled because the record turns battery charging on, the firmware is 0x103 and
    // the session bits are set.
    for (int id : {IDC_BC_DCP, IDC_BC_CDP, IDC_BC_SDP, IDC_BC_DEFAULT, IDC_BINTERVAL, IDC_UNDERRUN_BUSWIDTH,
                   IDC_UNDERRUN_MAXPACKET})
      EXPECT_TRUE(Control(hwnd, id).Enabled()) << id;

    VX_CHIP_CONFIGURATION packed;
    // Zeroed so that any byte SaveDataFromUI leaves alone also compares equal; packing must then
    // reproduce the record exactly.
    std::memset(&packed, 0, sizeof packed);
    ASSERT_TRUE(dialog.SaveDataFromUI(&packed));
    EXPECT_EQ(std::memcmp(&packed, &record, sizeof record), 0);
  });
}

TEST_P(RecordToForm, ValuesOutsideTheListsLeaveNoSelectionAndKappaWithFourChannelsIsShownUnchanged) {
  Run([&](FormDialog& dialog, HWND hwnd) {
    VX_CHIP_CONFIGURATION record = WrittenRecord();
    // None of these values is in its list, so each combo is left with no selection rather than a
    // neighbouring entry.
    record.FIFOClock = 2;
    record.FIFOMode = 255;
    record.ChannelConfig = 5;
    dialog.SaveDataToUI(&record);
    EXPECT_EQ(Control(hwnd, IDC_FIFO_CLOCK).Selection(), -1);
    EXPECT_EQ(Control(hwnd, IDC_FIFO_MODE).Selection(), -1);
    EXPECT_EQ(Control(hwnd, IDC_CHANNEL_CONFIG).Selection(), -1);
    VX_CHIP_CONFIGURATION packed;
    std::memset(&packed, 0, sizeof packed);
    ASSERT_TRUE(dialog.SaveDataFromUI(&packed));
    // With nothing selected, packing still succeeds and gives these values, not the ones that were
    // read.
    EXPECT_EQ(packed.FIFOClock, VX_CLOCK_66_MHZ);
    EXPECT_EQ(packed.FIFOMode, VX_MODE_SIGMA);
    EXPECT_EQ(packed.ChannelConfig, VX_CHANNELS_4);

    // Kappa with four channels is shown as read, not adjusted; each selection index equals the
    // stored value.
    record.FIFOMode = VX_MODE_KAPPA;
    record.ChannelConfig = VX_CHANNELS_4;
    dialog.SaveDataToUI(&record);
    EXPECT_EQ(Control(hwnd, IDC_FIFO_MODE).Selection(), VX_MODE_KAPPA);
    EXPECT_EQ(Control(hwnd, IDC_CHANNEL_CONFIG).Selection(), VX_CHANNELS_4);
  });
}

TEST_P(RecordToForm, TheFirmwareVersionDecidesTheIntervalEditAndTheSessionRadios) {
  struct Case {
    DWORD firmware;
    USHORT features;
    bool intervalEnabled;
    bool busWidthChecked, busWidthEnabled;
    bool maxPacketChecked, maxPacketEnabled;
  };
  // Below 0x103, the interval edit is disabled, bus width is unchecked and disabled, and
  // max-packet is checked, whatever the features. From 0x103, bus width is checked when any bit of
  // 0x03C0 is set (0x0042 is enough), and 0x0002 alone checks max-packet.
  const Case cases[] = {
      {0, 0x03C2, false, false, false, true, true},
      {0x102, 0x03C2, false, false, false, true, true},
      {0x103, 0x03C2, true, true, true, false, true},
      {0x103, 0x0042, true, true, true, false, true},  // any of the four bits
      {0x103, 0x0002, true, false, true, true, true},
      {0xFFFFFFFF, 0x0002, true, false, true, true, true},  // compared unsigned
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    const Control busWidth(hwnd, IDC_UNDERRUN_BUSWIDTH), maxPacket(hwnd, IDC_UNDERRUN_MAXPACKET);
    for (const Case& c : cases) {
      // Failures name the firmware and features in hex.
      SCOPED_TRACE(testing::Message() << std::hex << c.firmware << " " << c.features);
      // Start from the opposite states, so that each one shown is one that was set.
      busWidth.Check(!c.busWidthChecked);
      busWidth.Enable(!c.busWidthEnabled);
      maxPacket.Check(!c.maxPacketChecked);
      maxPacket.Enable(!c.maxPacketEnabled);
      // The version is set before SaveDataToUI because that call uses it to decide the enable
      // states.
      dialog.SetFirmwareVersion(c.firmware);
      VX_CHIP_CONFIGURATION record = WrittenRecord();
      record.OptionalFeatureSupport = c.features;
      // A stored 0 gives every case the same shown text, whatever the firmware.
      record.bInterval = 0;
      dialog.SaveDataToUI(&record);
      EXPECT_EQ(Control(hwnd, IDC_BINTERVAL).Enabled(), c.intervalEnabled);
      EXPECT_EQ(Control(hwnd, IDC_BINTERVAL).Text(), u"9");  // a stored 0 shows as 9
      EXPECT_EQ(busWidth.Checked(), c.busWidthChecked);
      EXPECT_EQ(busWidth.Enabled(), c.busWidthEnabled);
      EXPECT_EQ(maxPacket.Checked(), c.maxPacketChecked);
      EXPECT_EQ(maxPacket.Enabled(), c.maxPacketEnabled);
    }
  });
}

TEST_P(RecordToForm, WithoutIgnoreSessionUnderrunTheRadiosAreDisabledWithTheirChecksKeptAndNotWritten) {
  Run([&](FormDialog& dialog, HWND hwnd) {
    dialog.SetFirmwareVersion(0x103);
    VX_CHIP_CONFIGURATION record = WrittenRecord();
    dialog.SaveDataToUI(&record);
    // The first call checks bus width, so the second call can show that the check is kept rather
    // than reset.
    ASSERT_TRUE(Control(hwnd, IDC_UNDERRUN_BUSWIDTH).Checked());
    record.OptionalFeatureSupport = 0;
    dialog.SaveDataToUI(&record);
    EXPECT_FALSE(Control(hwnd, IDC_IGNORE_SESSION_UNDERRUN).Checked());
    EXPECT_TRUE(Control(hwnd, IDC_UNDERRUN_BUSWIDTH).Checked());
    EXPECT_FALSE(Control(hwnd, IDC_UNDERRUN_BUSWIDTH).Enabled());
    EXPECT_FALSE(Control(hwnd, IDC_UNDERRUN_MAXPACKET).Enabled());
    VX_CHIP_CONFIGURATION packed;
    std::memset(&packed, 0, sizeof packed);
    // The kept bus-width check is not packed: the features come back as 0.
    ASSERT_TRUE(dialog.SaveDataFromUI(&packed));
    EXPECT_EQ(packed.OptionalFeatureSupport, 0);
  });
}

TEST_P(RecordToForm, AnIntervalThatOlderFirmwareCannotEditMakesEveryWriteFail) {
  Run([&](FormDialog& dialog, HWND hwnd) {
    // 0x102 is below 0x103, so the interval edit is disabled, yet it still shows the out-of-range
    // 17.
    dialog.SetFirmwareVersion(0x102);
    VX_CHIP_CONFIGURATION record = WrittenRecord();
    record.bInterval = 17;
    dialog.SaveDataToUI(&record);
    EXPECT_EQ(Control(hwnd, IDC_BINTERVAL).Text(), u"17");
    EXPECT_FALSE(Control(hwnd, IDC_BINTERVAL).Enabled());
    // This drains SaveDataToUI's line, so the next comparison sees only the lines written by
    // packing.
    NewLogLines();
    VX_CHIP_CONFIGURATION packed;
    std::memset(&packed, 0, sizeof packed);
    // Packing validates the disabled edit too: 17 is outside 1 to 16, so it fails. The
    // charging-pin line is logged before the interval error.
    EXPECT_FALSE(dialog.SaveDataFromUI(&packed));
    EXPECT_EQ(NewLogLines(), (std::vector<std::string>{"T SaveDataFromUI", "U BatteryChargingGPIOConfig: 0x1B",
                                                       "U bInterval ERROR. Invalid input. Valid range is 1 - 16. "}));
  });
}

TEST_P(RecordToForm, PinCombosFollowBatteryChargingAndKeepTheirSelectionsWhileItIsOff) {
  Run([&](FormDialog& dialog, HWND hwnd) {
    const int pins[] = {IDC_BC_DCP, IDC_BC_CDP, IDC_BC_SDP, IDC_BC_DEFAULT};
    VX_CHIP_CONFIGURATION record = WrittenRecord();
    // With battery charging off, the combos are disabled and keep the selections they already had
    // (3, 2, 1, 0 here) instead of taking 0x1B's.
    record.OptionalFeatureSupport = 0;
    record.BatteryChargingGPIOConfig = 0x1B;
    dialog.SaveDataToUI(&record);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(Control(hwnd, pins[i]).Selection(), 3 - i) << "the defaults stay";
      EXPECT_FALSE(Control(hwnd, pins[i]).Enabled());
    }
    record.OptionalFeatureSupport = BatteryChargingEnabled;
    // With charging on and every pin 0, all four combos select 0 and are enabled; the duplicates
    // then make packing fail with the uniqueness error as the last log line.
    record.BatteryChargingGPIOConfig = 0;
    dialog.SaveDataToUI(&record);
    for (int id : pins) {
      EXPECT_EQ(Control(hwnd, id).Selection(), 0);
      EXPECT_TRUE(Control(hwnd, id).Enabled());
    }
    NewLogLines();
    VX_CHIP_CONFIGURATION packed;
    std::memset(&packed, 0, sizeof packed);
    EXPECT_FALSE(dialog.SaveDataFromUI(&packed));
    EXPECT_EQ(NewLogLines().back(), "U ERROR. Battery Charging Pin Configuration should be unique for each type!");
  });
}

TEST_P(RecordToForm, DescriptorTextsStopAtTheirLengthAZeroUnitAndTheAreasEnd) {
  struct Case {
    std::vector<UCHAR> area;  // the start of the area; the rest is `fill`
    UCHAR fill;
    std::u16string manufacturer, description, serial;
  };
  // The walk follows each descriptor's length byte. {3, 3, 0x41} gives the single data byte as one
  // unit. {0, 3} keeps the walk in place for all three texts. {200, 3} reads (128 - 2) / 2 = 63
  // units, and the next offset, 200, lies outside the area. {126, 3} reads 124 / 2 = 62 units, and
  // the second descriptor starts at 126 with no data bytes left.
  const Case cases[] = {
      {{}, 0, u"", u"", u""},
      {{8, 3, 0x61, 0, 0x62, 0, 0x63, 0, 4, 3, 0x64, 0, 4, 3, 0x31, 0}, 0, u"abc", u"d", u"1"},
      {{3, 3, 0x41, 6, 3, 0x42, 0, 0x43, 0}, 0, u"A", u"BC", u""},  // an odd length: the last byte alone
      {{6, 3, 0x41, 0, 0, 0, 4, 3, 0x42, 0}, 0, u"A", u"B", u""},  // a zero unit ends the text
      {{0, 3, 1, 3}, 0, u"", u"", u""},  // length 0: all three read from the same two bytes
      {{200, 3}, 0x61, std::u16string(63, u'\x6161'), u"", u""},  // cut at the area's end
      {{126, 3}, 0x61, std::u16string(62, u'\x6161'), u"", u""},  // the second starts on the last two bytes
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    for (const Case& c : cases) {
      SCOPED_TRACE(vxplat::ToUtf8(c.manufacturer + u"/" + c.description + u"/" + c.serial));
      VX_CHIP_CONFIGURATION record = WrittenRecord();
      // The fill comes first and the case's bytes go over the start, so each case begins from a
      // known area.
      std::memset(record.StringDescriptors, c.fill, sizeof record.StringDescriptors);
      std::copy(c.area.begin(), c.area.end(), record.StringDescriptors);
      record.bInterval = 0x44;  // right behind the area: never read as text
      dialog.SaveDataToUI(&record);
      EXPECT_EQ(Control(hwnd, IDC_MANUFACTURER).Text(), c.manufacturer);
      EXPECT_EQ(Control(hwnd, IDC_DESCRIPTION).Text(), c.description);
      EXPECT_EQ(Control(hwnd, IDC_SERIAL_NUMBER).Text(), c.serial);
    }
  });
}

INSTANTIATE_ON_BOTH_THREADS(RecordToForm);

}  // namespace
