// The rules between the form's controls and the serial number randomizer, called as the message
// map calls them, and once through a user's own clicks and picks.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "app/resource.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/win32/crt_random.h"
#include "platform/win32/wtext.h"
#include "tests/app/form_dialog_harness.h"

namespace {

using FormRules = FormDialogTest;

// Checking the battery-charging box enables all four pin combos and unchecking disables them,
// while every selection stays where it was.
TEST_P(FormRules, BatteryChargingEnablesThePinCombosAndLeavesTheirSelections) {
  const int pins[] = {IDC_BC_DCP, IDC_BC_CDP, IDC_BC_SDP, IDC_BC_DEFAULT};
  Run([&](FormDialog& dialog, HWND hwnd) {
    const Control box(hwnd, IDC_BATTERY_CHARGING);
    // One combo is moved first, so the test can show the handler keeps a selection it did not set;
    // the other two expected selections are the ones the dialog starts with.
    Control(hwnd, IDC_BC_SDP).Select(3);
    // Checked, then unchecked, then checked again covers both directions and a return to enabled.
    for (bool checked : {true, false, true}) {
      SCOPED_TRACE(checked);
      box.Check(checked);
      dialog.OnBnClickedBatteryCharging();
      for (int id : pins) EXPECT_EQ(Control(hwnd, id).Enabled(), checked) << id;
      EXPECT_EQ(Control(hwnd, IDC_BC_DCP).Selection(), 3);
      EXPECT_EQ(Control(hwnd, IDC_BC_SDP).Selection(), 3);
      EXPECT_EQ(Control(hwnd, IDC_BC_DEFAULT).Selection(), 0);
    }
  });
}

TEST_P(FormRules, FifoModeSigmaMovesTheChannelsToFourAndKappaToOneWhenWider) {
  struct Case {
    int mode;
    int channelBefore;
    int channelAfter;
  };
  // -1 stands for no selection. Sigma, or no mode at all, always lands on four channels; Kappa
  // moves a wider pick or no pick to one channel and keeps the pipe entries.
  const Case cases[] = {
      {VX_MODE_SIGMA, VX_CHANNELS_IN_PIPE, VX_CHANNELS_4}, {VX_MODE_SIGMA, VX_CHANNELS_4, VX_CHANNELS_4},
      {VX_MODE_SIGMA, -1, VX_CHANNELS_4},                  {-1, VX_CHANNELS_2, VX_CHANNELS_4},  // no mode: as Sigma
      {VX_MODE_KAPPA, VX_CHANNELS_4, VX_CHANNELS_1},       {VX_MODE_KAPPA, VX_CHANNELS_2, VX_CHANNELS_1},
      {VX_MODE_KAPPA, -1, VX_CHANNELS_1},                  {VX_MODE_KAPPA, VX_CHANNELS_OUT_PIPE, VX_CHANNELS_OUT_PIPE},
      {VX_MODE_KAPPA, VX_CHANNELS_IN_PIPE, VX_CHANNELS_IN_PIPE},
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    const Control mode(hwnd, IDC_FIFO_MODE), channels(hwnd, IDC_CHANNEL_CONFIG);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.mode << " " << c.channelBefore);
      mode.Select(c.mode);
      channels.Select(c.channelBefore);
      // The combo is disabled first, so that the handler's enabling in Sigma mode can be seen.
      channels.Enable(false);
      dialog.OnCbnSelchangeFifoMode();
      EXPECT_EQ(channels.Selection(), c.channelAfter);
      EXPECT_EQ(channels.Enabled(), c.mode != VX_MODE_KAPPA);  // Kappa leaves the enable state alone
    }
  });
}

TEST_P(FormRules, InKappaModeAChannelPickWiderThanOneFallsBackToOneChannel) {
  Run([&](FormDialog& dialog, HWND hwnd) {
    const Control mode(hwnd, IDC_FIFO_MODE), channels(hwnd, IDC_CHANNEL_CONFIG);
    for (int m : {VX_MODE_SIGMA, VX_MODE_KAPPA}) {
      // Every index from no selection (-1) through 4 is tried in both modes.
      for (int picked : {-1, 0, 1, 2, 3, 4}) {
        SCOPED_TRACE(testing::Message() << m << " " << picked);
        mode.Select(m);
        channels.Select(picked);
        dialog.OnCbnSelchangeChannelConfig();
        // In Kappa mode, a pick at an index below the one-channel entry, including no selection,
        // becomes one channel. In Sigma mode every pick stays as it is.
        EXPECT_EQ(channels.Selection(), m == VX_MODE_KAPPA && picked < VX_CHANNELS_1 ? VX_CHANNELS_1 : picked);
      }
    }
  });
}

TEST_P(FormRules, IgnoreSessionUnderrunStartsOnMaxPacketAndOffersBusWidthOnlyToNewerFirmware) {
  struct Case {
    DWORD firmware;
    bool checked;
    bool maxPacketChecked, maxPacketEnabled;
    bool busWidthEnabled;  // the bus-width radio always ends unchecked
  };
  // Checking the box always checks and enables max packet, but bus width is enabled only from
  // firmware 0x103 up (0x102 and 0 do not get it). Unchecking disables both.
  const Case cases[] = {
      {0, true, true, true, false},          {0x102, true, true, true, false},
      {0x103, true, true, true, true},       {0, false, false, false, false},
      {0x103, false, false, false, false},
  };
  Run([&](FormDialog& dialog, HWND hwnd) {
    const Control box(hwnd, IDC_IGNORE_SESSION_UNDERRUN), maxPacket(hwnd, IDC_UNDERRUN_MAXPACKET),
        busWidth(hwnd, IDC_UNDERRUN_BUSWIDTH);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << std::hex << c.firmware << " " << c.checked);
      // As a newer chip's read left them: bus width chosen, both offered.
      busWidth.Check(true);
      busWidth.Enable(true);
      maxPacket.Check(false);
      maxPacket.Enable(true);
      // The version stands in for what a read attempt leaves behind, and the handler decides from
      // it.
      dialog.SetFirmwareVersion(c.firmware);
      box.Check(c.checked);
      dialog.OnBnClickedIgnoreSessionUnderrun();
      EXPECT_EQ(maxPacket.Checked(), c.maxPacketChecked);
      EXPECT_EQ(maxPacket.Enabled(), c.maxPacketEnabled);
      EXPECT_FALSE(busWidth.Checked());
      EXPECT_EQ(busWidth.Enabled(), c.busWidthEnabled);
    }
  });
}

// The seed whose first draw of the 15-bit generator is `draw`: its state step is invertible.
unsigned SeedForFirstDraw(int draw) {
  // The generator's state step is state * 214013 + 2531011 modulo 2^32, and a draw is bits 16 to
  // 30 of the new state.
  const std::uint32_t multiplier = 214013u, increment = 2531011u;
  std::uint32_t inverse = multiplier;  // Newton's iteration for the inverse modulo 2^32
  // An odd multiplier is its own inverse modulo 8, which is 3 correct bits. Each iteration doubles
  // the correct bits, so five iterations give 96, enough for 32.
  for (int i = 0; i < 5; ++i) inverse *= 2u - multiplier * inverse;
  // The state after the first step is chosen as `draw` << 16, which yields exactly `draw` because
  // `draw` is at most 32767. Then (state - increment) * inverse undoes that step to give the seed.
  return (static_cast<std::uint32_t>(draw) << 16) * inverse - increment * inverse;
}

// What the randomizer must show after `seed`: draw r gives the character at r * 62 / 32768.
std::u16string SerialFromSeed(unsigned seed) {
  const std::u16string characters = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  vxplat::srand(seed);
  std::u16string serial;
  // r * 62 / 32768 spreads 0..32767 over the indices 0..61. 528 gives 32736 / 32768 = 0, which is
  // '0'; 529 gives 32798 / 32768 = 1, which is '1'; 16384 gives index 31, which is 'v'; 32767
  // gives 61, which is 'Z'.
  for (int i = 0; i < 15; ++i) serial += characters[static_cast<std::size_t>(vxplat::rand() * 62 / 32768)];
  return serial;
}

TEST_P(FormRules, RandomizeMapsEachDrawOntoSixtyTwoCharactersAndTouchesOnlyTheSerialNumber) {
  struct Case {
    int draw;
    char16_t character;
  };
  // The draws 528 and 529 sit on either side of the first character boundary, and 0 and 32767 are
  // the two ends of the range.
  const Case cases[] = {{0, u'0'}, {528, u'0'}, {529, u'1'}, {16384, u'v'}, {32767, u'Z'}};
  Run([&](FormDialog& dialog, HWND hwnd) {
    const int others[] = {IDC_VENDOR_ID, IDC_PRODUCT_ID, IDC_MANUFACTURER, IDC_DESCRIPTION, IDC_MAX_POWER, IDC_BINTERVAL};
    std::vector<std::u16string> before;
    // The other fields are recorded before any randomizing, to show afterwards that the handler
    // wrote only the serial number.
    for (int id : others) before.push_back(Control(hwnd, id).Text());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.draw);
      const unsigned seed = SeedForFirstDraw(c.draw);
      vxplat::srand(seed);  // the generator of the calling thread, as the handler draws from it
      dialog.OnBnClickedRandomize();
      const std::u16string serial = Control(hwnd, IDC_SERIAL_NUMBER).Text();
      // Asserting the length first keeps the indexing below in range.
      ASSERT_EQ(serial.size(), 15u);
      EXPECT_EQ(serial[0], c.character);
      EXPECT_EQ(serial, SerialFromSeed(seed));
    }
    std::vector<std::u16string> after;
    for (int id : others) after.push_back(Control(hwnd, id).Text());
    EXPECT_EQ(after, before);
    EXPECT_EQ(NewLogLines(), std::vector<std::string>{});  // the rules write nothing
  });
}

// Seeding the generator again replays the same three serial numbers, and successive draws under
// one seed differ from each other.
TEST_P(FormRules, TheSameSeedDrawsTheSameSerialNumbersInTheSameOrder) {
  Run([&](FormDialog& dialog, HWND hwnd) {
    auto draws = [&](unsigned seed) {
      vxplat::srand(seed);
      std::vector<std::u16string> serials;
      for (int i = 0; i < 3; ++i) {
        dialog.OnBnClickedRandomize();
        serials.push_back(Control(hwnd, IDC_SERIAL_NUMBER).Text());
      }
      return serials;
    };
    const auto first = draws(1765700000);
    EXPECT_EQ(draws(1765700000), first);
    EXPECT_NE(first[0], first[1]);
    // A seed one higher gives a different sequence.
    EXPECT_NE(draws(1765700001), first);
  });
}

INSTANTIATE_ON_BOTH_THREADS(FormRules);

using FormRulesOnTheUiThread = FormDialogHarness;

TEST_F(FormRulesOnTheUiThread, EachDialogSeedsTheGeneratorWithTheTimeWhenItIsBuilt) {
  // The dialog is built between these two readings of the clock, so its seed lies within the
  // window they bound.
  const auto before = static_cast<unsigned>(std::time(nullptr));
  std::u16string serial;
  Run(Caller::UiThread, [&](FormDialog& dialog, HWND hwnd) {
    dialog.OnBnClickedRandomize();
    serial = Control(hwnd, IDC_SERIAL_NUMBER).Text();
  });
  const auto after = static_cast<unsigned>(std::time(nullptr));
  bool fromASeedOfThatTime = false;
  // Every second in the window is tried as a seed; the serial shown must match one of them.
  for (unsigned seed = before; seed <= after; ++seed) fromASeedOfThatTime |= serial == SerialFromSeed(seed);
  EXPECT_TRUE(fromASeedOfThatTime) << vxplat::ToUtf8(serial);
}

// Real clicks and combo picks reach the same handlers through the message map.
TEST_F(FormRulesOnTheUiThread, TheUsersClicksAndPicksRunTheRules) {
  Run(Caller::UiThread, [&](FormDialog& dialog, HWND hwnd) {
    // Firmware 0x103 is set before the click, so the bus-width choice is offered.
    dialog.SetFirmwareVersion(0x103);
    vxui::testing::Click(GetDlgItem(hwnd, IDC_BATTERY_CHARGING));
    EXPECT_TRUE(Control(hwnd, IDC_BC_DCP).Enabled());
    vxui::testing::Click(GetDlgItem(hwnd, IDC_IGNORE_SESSION_UNDERRUN));
    EXPECT_TRUE(Control(hwnd, IDC_UNDERRUN_MAXPACKET).Checked());
    EXPECT_TRUE(Control(hwnd, IDC_UNDERRUN_BUSWIDTH).Enabled());
    vxui::testing::Pick(GetDlgItem(hwnd, IDC_FIFO_MODE), VX_MODE_KAPPA);
    EXPECT_EQ(Control(hwnd, IDC_CHANNEL_CONFIG).Selection(), VX_CHANNELS_1);
    // Picking two channels in Kappa mode falls straight back to one channel.
    vxui::testing::Pick(GetDlgItem(hwnd, IDC_CHANNEL_CONFIG), VX_CHANNELS_2);
    EXPECT_EQ(Control(hwnd, IDC_CHANNEL_CONFIG).Selection(), VX_CHANNELS_1);
    const std::u16string serial = Control(hwnd, IDC_SERIAL_NUMBER).Text();
    vxui::testing::Click(GetDlgItem(hwnd, IDC_RANDOMIZE));
    EXPECT_NE(Control(hwnd, IDC_SERIAL_NUMBER).Text(), serial);
    EXPECT_EQ(Control(hwnd, IDC_SERIAL_NUMBER).Text().size(), 15u);
  });
}

// The arrow keys move the choice within each radio group of the form, as clicks would: the
// notification reaches the dialog and the record takes the new choice. A choice that the firmware
// does not offer is passed over.
TEST_F(FormRulesOnTheUiThread, ArrowKeysMoveTheChoiceWithinEachRadioGroup) {
  using vxui::testing::Key;
  struct Step {
    int at;
    Key key;
    int chosen;     // then checked, and focused
    bool notified;  // a BN_CLICKED from it
  };
  // In the power group, Left and Down each move to the other choice, and Right from the last
  // choice wraps round to bus-powered.
  const Step power[] = {
      {IDC_SELF_POWERED, Key::Left, IDC_BUS_POWERED, true},
      {IDC_BUS_POWERED, Key::Down, IDC_SELF_POWERED, true},
      {IDC_SELF_POWERED, Key::Right, IDC_BUS_POWERED, true},  // wraps
  };
  const Step underrun[] = {
      {IDC_UNDERRUN_MAXPACKET, Key::Down, IDC_UNDERRUN_BUSWIDTH, true},
      {IDC_UNDERRUN_BUSWIDTH, Key::Right, IDC_UNDERRUN_MAXPACKET, true},  // wraps
      {IDC_UNDERRUN_MAXPACKET, Key::Up, IDC_UNDERRUN_BUSWIDTH, true},
  };
  // With firmware that does not offer bus width, Down finds no other choice: max packet stays
  // checked and no notification is sent.
  const Step olderFirmware[] = {{IDC_UNDERRUN_MAXPACKET, Key::Down, IDC_UNDERRUN_MAXPACKET, false}};
  std::vector<std::pair<int, int>> seen;  // (control, code)
  // Every notification the dialog receives is recorded from now on as a control ID and a code,
  // until the observer is removed at the end.
  vxui::testing::ObserveNotifications([&](HWND, WPARAM w, LPARAM) { seen.emplace_back(LOWORD(w), HIWORD(w)); });
  Run(Caller::UiThread, [&](FormDialog& dialog, HWND hwnd) {
    auto walk = [&](std::span<const Step> steps) {
      for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        // Cleared before each press, so only that press's notifications are compared.
        seen.clear();
        vxui::testing::Press(GetDlgItem(hwnd, s.at), s.key);
        EXPECT_TRUE(Control(hwnd, s.chosen).Checked());
        EXPECT_EQ(Control(hwnd, s.at).Checked(), s.at == s.chosen);
        EXPECT_EQ(vxui::testing::FocusedControl(hwnd), GetDlgItem(hwnd, s.chosen));
        using Seen = std::vector<std::pair<int, int>>;
        EXPECT_EQ(seen, (s.notified ? Seen{{s.chosen, BN_CLICKED}} : Seen{}));
      }
    };
    VX_CHIP_CONFIGURATION config{};
    walk(power);
    ASSERT_TRUE(dialog.SaveDataFromUI(&config));
    // The power walk ended on bus-powered, so the saved attributes have bit 0x40 clear.
    EXPECT_EQ(config.PowerAttributes & 0x40, 0);  // bus-powered

    dialog.SetFirmwareVersion(0x103);
    // The click checks the box, which checks max packet and, with 0x103, enables bus width.
    vxui::testing::Click(GetDlgItem(hwnd, IDC_IGNORE_SESSION_UNDERRUN));
    walk(underrun);
    config = {};
    ASSERT_TRUE(dialog.SaveDataFromUI(&config));
    // The underrun walk ended on bus width, and the saved record then sets `UnderrunDisabled`.
    EXPECT_EQ(config.OptionalFeatureSupport & UnderrunDisabled, UnderrunDisabled);

    dialog.SetFirmwareVersion(0x102);
    // Two clicks uncheck the box and check it again, so the handler runs again under 0x102 and
    // leaves bus width disabled.
    for (int i = 0; i < 2; ++i) vxui::testing::Click(GetDlgItem(hwnd, IDC_IGNORE_SESSION_UNDERRUN));
    walk(olderFirmware);
  });
  // The observer is removed so that nothing is recorded into `seen` after this test ends.
  vxui::testing::ObserveNotifications(nullptr);
}

}  // namespace
