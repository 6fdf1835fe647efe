/*
 * Tests the scan VX_RefreshDeviceList runs over the host's device interfaces. It checks what each
 * entry takes from the configuration manager and what from a short probe of the chip, and how
 * speed flags, family and strings are derived. It also checks what survives when one step fails,
 * the 32-entry cap, cut paths, and that a failed first build leaves no list. Each case resets
 * host_, adds chips from a ChipSpec, arms a failure where needed, refreshes and reads Entry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/win32/wtext.h"
#include "tests/library/library_fixture.h"

namespace {

using vxusb::Failure;
using vxusb::MultiString;
using vxusb::Step;

using DeviceScan = LibraryTest;

// Builds the multi-string of hardware ids with a chosen REV_ part in the first string, for the
// speed-flag cases.
std::u16string HardwareIdWithRelease(const char16_t* release) {
  return MultiString({std::u16string(u"USB\\VID_2B1E&PID_7E32&REV_") + release, u"USB\\VID_2B1E&PID_7E32"});
}

TEST_F(DeviceScan, AnEmptyBusBuildsAnEmptyList) {
  EXPECT_EQ(VX_RefreshDeviceList(), S_OK);
  EXPECT_EQ(DeviceList.Ready, 1u);
  EXPECT_EQ(VX_GetDeviceCount(), 0u);
  // Even an empty scan allocates the entry array.
  EXPECT_NE(DeviceList.Entries, nullptr);
}

TEST_F(DeviceScan, AnEntryHoldsWhatTheConfigurationManagerAndTheProbeTell) {
  auto& chip = host_.AddChip({.family = vxchip::Family::Vexor16, .bcdUSB = 0x0210});
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  ASSERT_EQ(VX_GetDeviceCount(), 1u);
  const VX_DEVICE_ENTRY& entry = Entry(0);
  EXPECT_EQ(std::u16string(entry.DevicePath), chip.InterfacePath());
  EXPECT_EQ(entry.VID, 0x2B1E);
  EXPECT_EQ(entry.PID, 0x7E16);
  // ID packs VID and PID: 0x2B1E << 16 | 0x7E16 = 0x2B1E7E16.
  EXPECT_EQ(entry.ID, 0x2B1E7E16u);
  EXPECT_EQ(entry.Flags, VX_FLAGS_USB2);
  EXPECT_EQ(entry.Type, VX_TYPE_VEXOR16);
  EXPECT_EQ(entry.ListIndex, 0u);
  EXPECT_STREQ(entry.Description, "Tavrel SuperSpeed-FIFO Bridge");
  EXPECT_STREQ(entry.SerialNumber, "000000000001");
  EXPECT_EQ(entry.vxHandle, VX_NO_HANDLE);
  // The probe: device descriptor, chip id register, then the strings through second handles.
  const auto requests = chip.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // Standard device descriptor read of 0x12 = 18 bytes.
  EXPECT_EQ(requests[0].SetupHex(), "80 06 00 01 00 00 12 00");
  // Vendor read 0x03 with wValue 0x0001 and wIndex 0x8400, four bytes of register 0x00018400: the
  // chip id.
  EXPECT_EQ(requests[1].SetupHex(), "C0 03 01 00 00 84 04 00");
  // String descriptors 2 and 3 in language 0x0409, asked with lengths 0x0102 = 258 and 0x82 = 130.
  EXPECT_EQ(requests[2].SetupHex(), "80 06 02 03 09 04 02 01");
  EXPECT_EQ(requests[3].SetupHex(), "80 06 03 03 09 04 82 00");
  // The probe closes every file it opened.
  EXPECT_EQ(chip.OpenFiles(), 0);
}

TEST_F(DeviceScan, SpeedMarksComeFromTheReleaseNumberAndBcdUsb) {
  const struct {
    const char16_t* release;
    USHORT bcdUSB;
    bool descriptorFails;
    ULONG flags;
  } cases[] = {
      {u"0210", 0x0300, false, VX_FLAGS_USB3},
      {u"0310", 0x0200, false, VX_FLAGS_USB3},
      {u"0310", 0x0210, false, VX_FLAGS_USB3 | VX_FLAGS_USB2},
      {u"0200", 0x0200, false, 0},
      {u"0200", 0x0210, false, VX_FLAGS_USB2},
      {u"0210", 0x0300, true, VX_FLAGS_USB2},
      {u"0310", 0x0200, true, VX_FLAGS_USB3},
  };
  // REV_03xx marks USB3 on its own. When the device descriptor is read, bcdUSB 0x0210 marks USB2
  // and 0x0300 marks USB3, so REV_0210 with bcdUSB 0x0300 gives USB3 only. When the descriptor
  // fails, REV_0210 marks USB2 instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "REV_" << vxplat::ToUtf8(c.release) << " bcdUSB " << std::hex << c.bcdUSB
                                    << (c.descriptorFails ? " descriptor fails" : ""));
    host_.Reset();
    auto& chip = host_.AddChip({.bcdUSB = c.bcdUSB, .hardwareIds = HardwareIdWithRelease(c.release)});
    if (c.descriptorFails) chip.FailNext(Step::DeviceDescriptor, Failure::Stall());
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    ASSERT_EQ(VX_GetDeviceCount(), 1u);
    EXPECT_EQ(Entry(0).Flags, c.flags);
  }
}

TEST_F(DeviceScan, TheFamilyComesFromACompleteReadOfTheChipIdRegister) {
  const struct {
    const char* name;
    vxchip::Family family;
    std::function<void(vxusb::SimulatedChip&)> arm;
    ULONG type;
  } cases[] = {
      {"bit 25 set", vxchip::Family::Vexor32, [](auto&) {}, VX_TYPE_VEXOR32},
      {"bit 25 clear", vxchip::Family::Vexor16, [](auto&) {}, VX_TYPE_VEXOR16},
      {"two bytes", vxchip::Family::Vexor16, [](auto& c) { c.FailNext(Step::RegisterRead, Failure::Short(2)); },
       VX_TYPE_NONE},
      {"time-out", vxchip::Family::Vexor16, [](auto& c) { c.FailNext(Step::RegisterRead, Failure::Timeout()); },
       VX_TYPE_NONE},
      {"false, last error 0", vxchip::Family::Vexor32,
       [](auto& c) { c.FailNext(Step::RegisterRead, Failure::FalseNoError()); }, VX_TYPE_NONE},
  };
  // Bit 25 of the chip id register decides the family. A short, timed-out or failed read gives
  // VX_TYPE_NONE, even for a Vexor32 chip.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    c.arm(host_.AddChip({.family = c.family}));
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    EXPECT_EQ(Entry(0).Type, c.type);
  }
  // VX_TYPE_NONE differs from the Vexor16 value, and Vexor32 follows Vexor16 by one.
  EXPECT_NE(VX_TYPE_VEXOR16, VX_TYPE_NONE);
  EXPECT_EQ(VX_TYPE_VEXOR32, VX_TYPE_VEXOR16 + 1);
}

TEST_F(DeviceScan, StringsAreCutToTheirFieldsAndEmptiedByWideCharacters) {
  const std::u16string product40 = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd";
  const struct {
    const char* name;
    vxusb::ChipSpec spec;
    std::function<void(vxusb::SimulatedChip&)> arm;
    const char* description;
    const char* serial;
  } cases[] = {
      {"40 and 20 characters", ChipWithStrings(u"M", product40, u"01234567890123456789"), [](auto&) {},
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "012345678901234"},
      {"U+0141 among the first 31", ChipWithStrings(u"M", u"Bridge \u0141 one", u"7"), [](auto&) {}, "", "7"},
      {"U+0141 behind the first 31", ChipWithStrings(u"M", product40 + u"\u0141", u"7"), [](auto&) {},
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "7"},
      {"U+00E9 narrows to its byte", ChipWithStrings(u"M", u"Caf\u00E9", u"7"), [](auto&) {}, "Caf\xE9", "7"},
      {"product descriptor fails", ChipWithStrings(u"M", u"P", u"7"),
       [](auto& c) { c.FailNext(Step::StringDescriptor, Failure::Timeout()); }, "", "7"},
      {"serial descriptor fails", ChipWithStrings(u"M", u"P", u"7"),
       [](auto& c) { c.FailNext(Step::StringDescriptor, Failure::Timeout(), 1, 1); }, "P", ""},
      {"three bytes back", ChipWithStrings(u"M", u"Pq", u"7"),
       [](auto& c) { c.FailNext(Step::StringDescriptor, Failure::Short(3)); }, "", "7"},
      {"five bytes back", ChipWithStrings(u"M", u"Pq", u"7"),
       [](auto& c) { c.FailNext(Step::StringDescriptor, Failure::Short(5)); }, "P", "7"},
      {"second handle refused", ChipWithStrings(u"M", u"P", u"7"),
       [](auto& c) { c.FailNext(Step::WinUsbStart, Failure::Error(), 1, 1); }, "", "7"},
  };
  // Description keeps 31 characters and the serial 15. Any unit above U+00FF among the kept ones
  // empties the string, while U+00E9 narrows to byte 0xE9. A failed read empties only its own
  // string. Three bytes back hold no whole unit and give "", while five hold one and give "P".
  // Refusing the second WinUSB handle loses only the product string.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    c.arm(host_.AddChip(c.spec));
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    ASSERT_EQ(VX_GetDeviceCount(), 1u);
    EXPECT_STREQ(Entry(0).Description, c.description);
    EXPECT_STREQ(Entry(0).SerialNumber, c.serial);
  }
}

TEST_F(DeviceScan, AFailingStepOfOneDeviceRecordsWhatCouldBeRead) {
  const struct {
    const char* name;
    Step step;
    ULONG vid, id, flags, type;
    const char* description;
    bool requests;  // the probe reached the device
  } cases[] = {
      {"device node", Step::DeviceNode, 0, 0, 0, VX_TYPE_NONE, "", false},
      {"hardware ids", Step::HardwareIds, 0, 0, VX_FLAGS_USB3, VX_TYPE_VEXOR32, "Tavrel SuperSpeed-FIFO Bridge", true},
      {"device file", Step::DeviceFile, 0x2B1E, 0x2B1E7E32, VX_FLAGS_OPENED | VX_FLAGS_USB2, VX_TYPE_NONE, "", false},
      {"WinUSB start", Step::WinUsbStart, 0x2B1E, 0x2B1E7E32, VX_FLAGS_USB2, VX_TYPE_NONE, "", false},
  };
  // Device node failure: only the path is kept. Hardware id failure: VID and ID stay 0, but the
  // probe still fills flags, type and text. Device file or WinUSB failure: the ids are kept but
  // the chip is never reached, so USB2 comes from REV_0210.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    // REV_0210 from the hardware id, bcdUSB 0x0300 from the device: the descriptor tells when it is read.
    auto& chip = host_.AddChip({.hardwareIds = HardwareIdWithRelease(u"0210")});
    chip.FailNext(c.step, Failure::Error());
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    ASSERT_EQ(VX_GetDeviceCount(), 1u);
    const VX_DEVICE_ENTRY& entry = Entry(0);
    EXPECT_EQ(std::u16string(entry.DevicePath), chip.InterfacePath());
    EXPECT_EQ(entry.VID, c.vid);
    EXPECT_EQ(entry.ID, c.id);
    EXPECT_EQ(entry.Flags, c.flags);
    EXPECT_EQ(entry.Type, c.type);
    EXPECT_EQ(entry.ListIndex, 0u);
    EXPECT_STREQ(entry.Description, c.description);
    EXPECT_EQ(entry.vxHandle, VX_NO_HANDLE);
    // Whether the probe reached the chip at all.
    EXPECT_EQ(!chip.Requests().empty(), c.requests);
    EXPECT_EQ(chip.OpenFiles(), 0);
  }
}

TEST_F(DeviceScan, AtMost32EntriesAndAPathWithoutInstanceIdTakesNoPlace) {
  // Forty chips: the first 32 are listed in order and the 33rd is never probed.
  for (int i = 0; i < 40; ++i) host_.AddChip();
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  ASSERT_EQ(VX_GetDeviceCount(), 32u);
  for (ULONG i = 0; i < 32; ++i) {
    EXPECT_EQ(std::u16string(Entry(i).DevicePath), host_.Chip(i).InterfacePath());
    EXPECT_EQ(Entry(i).ListIndex, i);
  }
  EXPECT_TRUE(host_.Chip(32).Requests().empty()) << "the 33rd device is not looked at";

  // 33 paths of which the first has no instance id: 32 entries, from the second path on.
  host_.Reset();
  for (int i = 0; i < 33; ++i) host_.AddChip();
  // The first chip's instance id fails, so its path is skipped without taking a slot and the 32
  // entries come from chips 1 to 32.
  host_.Chip(0).FailNext(Step::InstanceId, Failure::Error());
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  ASSERT_EQ(VX_GetDeviceCount(), 32u);
  EXPECT_EQ(std::u16string(Entry(0).DevicePath), host_.Chip(1).InterfacePath());
  EXPECT_EQ(Entry(0).ListIndex, 0u);
  EXPECT_EQ(std::u16string(Entry(31).DevicePath), host_.Chip(32).InterfacePath());
}

TEST_F(DeviceScan, ALongPathIsCutInTheEntryButProbedWhole) {
  std::u16string path = u"\\\\?\\USB#VID_2B1E&PID_7E32#";
  path.append(300 - path.size(), u'x');
  host_.AddChip({.interfacePath = path});
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  ASSERT_EQ(VX_GetDeviceCount(), 1u);
  // The entry keeps 259 characters, yet the type and description show the probe opened the full
  // 300-character path.
  EXPECT_EQ(std::u16string(Entry(0).DevicePath), path.substr(0, 259));
  EXPECT_EQ(Entry(0).Type, VX_TYPE_VEXOR32) << "the probe opened the whole path";
  EXPECT_STREQ(Entry(0).Description, "Tavrel SuperSpeed-FIFO Bridge");
}

TEST_F(DeviceScan, AFailedFirstBuildLeavesNoList) {
  const struct {
    const char* name;
    std::function<void()> arm;
    HRESULT result;
  } cases[] = {
      {"size query", [&] { host_.FailListing(CR_OUT_OF_MEMORY); }, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY)},
      {"list query, unlisted result", [&] { host_.FailListing(CR_FAILURE, 1); },
       static_cast<HRESULT>(0x8007000D)},
      {"list grown between the queries", [&] { host_.OnNextListing([&] { host_.AddChip(); }); },
       static_cast<HRESULT>(0x8007007A)},
      {"list array", [] { vxplat::FailHeapAllocation(1); }, E_OUTOFMEMORY},
      {"path buffer", [] { vxplat::FailHeapAllocation(2); }, E_OUTOFMEMORY},
  };
  // Each case breaks one step of the first build: the size query, the list query, a list grown
  // between the two queries, or the first or second heap allocation. Each expects its own HRESULT,
  // no ready list and unchanged counts.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    host_.AddChip();
    const Held before;
    c.arm();
    EXPECT_EQ(VX_RefreshDeviceList(), c.result);
    EXPECT_EQ(DeviceList.Ready, 0u);
    EXPECT_EQ(DeviceList.Entries, nullptr);
    EXPECT_EQ(VX_GetDeviceCount(), 0u);
    EXPECT_EQ(Held{}, before);
  }
  // The next refresh tries a first build again.
  EXPECT_EQ(VX_RefreshDeviceList(), S_OK);
  EXPECT_EQ(VX_GetDeviceCount(), 1u);
}

}  // namespace
