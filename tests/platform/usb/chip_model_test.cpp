/*
 * Checks the simulated chip's 152-byte configuration record: its layout against the library
 * struct, the factory default, and set, get and erase over vendor control transfers. It also
 * covers the validation that stalls a record the chip cannot store and how the record in force
 * shapes the descriptors. The helpers wrap ChipModel::Control, which takes a setup packet and a
 * data span and returns a Reply whose stall flag and length are checked. The FlashFile cases cover
 * the file a stored record lives in: reload, erase deleting it, refused writes, and saves that
 * neither follow links nor change the mode.
 */
#include "platform/usb/chip/chip_model.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "library/pyrene.h"
#include "platform/usb/chip/flash_store.h"
#include "platform/usb/device_file.h"
#include "platform/win32/handles.h"
#include "platform/usb/simulated_host.h"

namespace {

using namespace vxchip;

// A bmRequestType of 0xC0 is a device-to-host vendor request and 0x40 host-to-device; a get
// carries wValue 1, a set wValue 0, and an erase is a set with Length 0.
constexpr WINUSB_SETUP_PACKET kGet{0xC0, 0xCF, 1, 0, 152};
constexpr WINUSB_SETUP_PACKET kSet{0x40, 0xCF, 0, 0, 152};
constexpr WINUSB_SETUP_PACKET kErase{0x40, 0xCF, 0, 0, 0};

// VX_TEST_TMP picks the base folder, /tmp otherwise; the chip_model subfolder is created on every
// call, so callers may use it in any order.
std::filesystem::path TempDir() {
  const char* base = std::getenv("VX_TEST_TMP");
  auto dir = std::filesystem::path(base ? base : "/tmp") / "chip_model";
  std::filesystem::create_directories(dir);
  return dir;
}

// The product id follows the family, 0x7E32 for Vexor32 and 0x7E16 otherwise; bcdUSB defaults to
// 0x0300, which only the descriptor test varies.
ChipSettings Settings(Family family = Family::Vexor32, USHORT bcdUSB = 0x0300) {
  ChipSettings settings;
  settings.family = family;
  settings.bcdUSB = bcdUSB;
  settings.factory = MakeFactoryRecord(0x2B1E, family == Family::Vexor32 ? 0x7E32 : 0x7E16, u"000000000001");
  return settings;
}

// Reads the whole record and checks along the way that the chip neither stalls nor answers short.
Record Get(ChipModel& chip) {
  Record record{};
  const Reply reply = chip.Control(kGet, record);
  EXPECT_FALSE(reply.stall);
  EXPECT_EQ(reply.length, 152u);
  return record;
}

bool Set(ChipModel& chip, Record record) { return !chip.Control(kSet, record).stall; }

// The buffer is sized from setup.Length, then cut to the reply's length, so a shorter answer gives
// a shorter vector; stalled is filled only when given.
std::vector<UCHAR> Request(ChipModel& chip, WINUSB_SETUP_PACKET setup, bool* stalled = nullptr) {
  std::vector<UCHAR> data(setup.Length);
  const Reply reply = chip.Control(setup, data);
  if (stalled) *stalled = reply.stall;
  data.resize(reply.length);
  return data;
}

std::vector<UCHAR> Descriptor(ChipModel& chip, UCHAR type, UCHAR index = 0) {
  // The descriptor type goes in the high byte of wValue and the index in the low one, so type 3
  // index 1 becomes 0x0301; 0x0409 is the language id.
  return Request(chip, {0x80, 0x06, static_cast<USHORT>(type << 8 | index), 0x0409, 1024});
}

// The record the dialog builds from its defaults, edited.
Record Edited(const std::function<void(Record&)>& edit) {
  Record record = MakeFactoryRecord(0x2B1E, 0x7E32, u"000000000001");
  edit(record);
  return record;
}

void PutStrings(Record& record, std::u16string_view a, std::u16string_view b, std::u16string_view c) {
  // ASSERT_TRUE in a void helper ends only this helper on failure; the caller's test goes on.
  ASSERT_TRUE(PutStringDescriptors(record, a, b, c));
}

TEST(ChipRecord, OffsetsAgreeWithTheLibraryRecord) {
  // static_assert stops the build, not the run, when the sizes differ; each offset and status code
  // must then match the library's own.
  static_assert(sizeof(VX_CHIP_CONFIGURATION) == kRecordSize);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, VendorID), field::kVendorId);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, ProductID), field::kProductId);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, StringDescriptors), field::kStrings);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, bInterval), field::kInterval);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, PowerAttributes), field::kPowerAttributes);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, PowerConsumption), field::kPowerConsumption);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, Reserved), field::kReserved);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, FIFOClock), field::kFifoClock);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, FIFOMode), field::kFifoMode);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, ChannelConfig), field::kChannelConfig);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, OptionalFeatureSupport), field::kFeatures);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, BatteryChargingGPIOConfig), field::kBatteryGpio);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, FlashEEPROMDetection), field::kStatus);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, MSIOControl), field::kMsioControl);
  EXPECT_EQ(offsetof(VX_CHIP_CONFIGURATION, GPIOControl), field::kGpioControl);
  EXPECT_EQ(CustomConfigUsed, kCustomConfigUsed);
  EXPECT_EQ(CustomConfigInvalid, kCustomConfigInvalid);
  EXPECT_EQ(CustomConfigChecksumInvalid, kCustomConfigChecksumInvalid);
}

TEST(ChipRecord, FactoryRecordIsTheDialogsDefault) {
  const Record record = MakeFactoryRecord(0x2B1E, 0x7E16, u"000000000001");
  VX_CHIP_CONFIGURATION configuration;
  std::memcpy(&configuration, record.data(), kRecordSize);
  EXPECT_TRUE(CheckChipConfiguration(configuration));
  EXPECT_EQ(configuration.VendorID, 0x2B1E);
  EXPECT_EQ(configuration.ProductID, 0x7E16);
  EXPECT_EQ(configuration.bInterval, 9);
  EXPECT_EQ(configuration.PowerAttributes, 0xE0);
  EXPECT_EQ(configuration.PowerConsumption, 96);
  EXPECT_EQ(configuration.FIFOClock, VX_CLOCK_100_MHZ);
  EXPECT_EQ(configuration.FIFOMode, VX_MODE_SIGMA);
  EXPECT_EQ(configuration.ChannelConfig, VX_CHANNELS_4);
  EXPECT_EQ(configuration.OptionalFeatureSupport, 0);
  EXPECT_EQ(configuration.BatteryChargingGPIOConfig, 0);
  EXPECT_EQ(configuration.FlashEEPROMDetection, 0);
  EXPECT_EQ(configuration.MSIOControl, VX_MSIO_FIXED_BITS);
  EXPECT_EQ(configuration.GPIOControl, 0u);
  const auto strings = StringDescriptors(record);
  ASSERT_TRUE(strings.has_value());
  // A descriptor is a length byte, a type byte and UTF-16 units: 12 serial units give 2 + 24 = 26,
  // 6 units give 14, 29 give 60.
  EXPECT_EQ((*strings)[0].size(), 14u);
  EXPECT_EQ((*strings)[1].size(), 60u);
  EXPECT_EQ((*strings)[2].size(), 26u);
  // The string area starts at offset 4, after the two 16-bit ids, so 4 + 14 + 60 + 26 = 104 is the
  // first byte past the three descriptors.
  EXPECT_EQ(record[4 + 14 + 60 + 26], 0);  // zeros behind the third descriptor

  Record edited = record;
  // Strings of 15, 31 and 16 units need 32 + 64 + 34 = 130 bytes of descriptors, more than the 128
  // between offsets 4 and 132; the put fails and leaves the record as it was.
  EXPECT_FALSE(PutStringDescriptors(edited, std::u16string(15, u'a'), std::u16string(31, u'b'), std::u16string(16, u'1')));
  EXPECT_EQ(edited, record);
  EXPECT_TRUE(PutStringDescriptors(edited, u"Ab", u"Cd", u"1"));
  // "Ab" gives a length of 2 + 2 × 2 = 6, then type 3 and the two units, low byte first.
  const UCHAR area[] = {6, 3, 'A', 0, 'b', 0, 6, 3, 'C', 0, 'd', 0, 4, 3, '1', 0};
  EXPECT_TRUE(std::equal(std::begin(area), std::end(area), edited.begin() + 4));
  // Everything after the 16 used bytes up to offset 132 is zeroed, not left over from the factory
  // strings.
  EXPECT_TRUE(std::all_of(edited.begin() + 4 + 16, edited.begin() + 132, [](UCHAR b) { return b == 0; }));
}

TEST(ChipModel, FactoryRecordWhenNothingIsStored) {
  ChipModel chip(Settings());
  const Record answer = Get(chip);
  // With no stored record a get answers with the factory record, status byte 0.
  EXPECT_EQ(answer, chip.Settings().factory);
  EXPECT_EQ(answer[field::kStatus], 0);
}

TEST(ChipModel, GetAfterSetGivesTheRecordBackAsCustom) {
  ChipModel chip(Settings());
  const Record record = Edited([](Record& r) {
    Set16(r, field::kVendorId, 0x1234);
    r[field::kChannelConfig] = 3;
    r[field::kStatus] = 0x55;  // the chip reports this byte itself
    Set16(r, field::kFeatures, 0xF3FF);
  });
  ASSERT_TRUE(Set(chip, record));
  Record expected = record;
  // The chip answers with kCustomConfigUsed in the status byte, whatever the set carried, 0x55
  // here.
  expected[field::kStatus] = kCustomConfigUsed;
  // A 4-byte get then yields VendorID 0x1234 and ProductID 0x7E32, each low byte first.
  EXPECT_EQ(Get(chip), expected);
  // A shorter get takes the record's first bytes.
  EXPECT_EQ(Request(chip, {0xC0, 0xCF, 1, 0, 4}), (std::vector<UCHAR>{0x34, 0x12, 0x32, 0x7E}));
}

TEST(ChipModel, EraseBringsBackTheFactoryRecord) {
  ChipModel chip(Settings());
  ASSERT_TRUE(Set(chip, Edited([](Record& r) { r[field::kFifoMode] = 0; })));
  // The erase carries no data; it drops the stored record, and gets fall back to the factory one.
  const Reply reply = chip.Control(kErase, {});
  EXPECT_FALSE(reply.stall);
  EXPECT_FALSE(chip.StoredConfiguration().has_value());
  EXPECT_EQ(Get(chip), chip.Settings().factory);
  EXPECT_FALSE(chip.Control(kErase, {}).stall);  // erasing nothing is no error
}

// A name and an edit applied to the factory record; the accepted cases reuse it.
struct RefusedCase {
  const char* name;
  std::function<void(Record&)> edit;
};

TEST(ChipModel, RefusesWithAStallWhatItCannotStore) {
  const RefusedCase cases[] = {
      {"string type 0", [](Record& r) { r[field::kStrings + 1] = 0; }},
      {"odd length", [](Record& r) { r[field::kStrings] = 13; }},
      {"zero length", [](Record& r) { r[field::kStrings] = 0; }},
      {"strings beyond the area",
       [](Record& r) {
         // 15, 31 and 15 units fill the 128 bytes exactly, so the third descriptor starts 32 + 64
         // into the area with a length of 32; 34 runs past the end.
         PutStrings(r, std::u16string(15, u'a'), std::u16string(31, u'b'), std::u16string(15, u'1'));
         r[field::kStrings + 32 + 64] = 34;  // the third descriptor claims 2 bytes more than fit
       }},
      {"FIFO clock 2", [](Record& r) { r[field::kFifoClock] = 2; }},
      {"FIFO mode 2", [](Record& r) { r[field::kFifoMode] = 2; }},
      {"channel layout 5", [](Record& r) { r[field::kChannelConfig] = 5; }},
      {"bInterval 0", [](Record& r) { r[field::kInterval] = 0; }},
      {"bInterval 17", [](Record& r) { r[field::kInterval] = 17; }},
  };
  for (const auto& c : cases) {
    // A fresh chip for each case, so a stall is checked against an empty store, and the stall must
    // leave it empty.
    ChipModel chip(Settings());
    EXPECT_FALSE(Set(chip, Edited(c.edit))) << c.name;
    EXPECT_FALSE(chip.StoredConfiguration().has_value()) << c.name;
  }
  ChipModel chip(Settings());
  Record record = Edited([](Record&) {});
  // Each of these stalls: a set needs all 152 bytes and wValue 0, and a get needs wValue 1.
  EXPECT_TRUE(chip.Control({0x40, 0xCF, 0, 0, 151}, std::span<UCHAR>(record.data(), 151)).stall);
  EXPECT_TRUE(chip.Control({0x40, 0xCF, 1, 0, 152}, record).stall);
  EXPECT_TRUE(chip.Control({0xC0, 0xCF, 0, 0, 152}, record).stall);
  EXPECT_FALSE(chip.StoredConfiguration().has_value());
}

TEST(ChipModel, StoresWhatItCanServe) {
  // The chip stores more than the dialog allows (empty strings, punctuation and tabs, 5000 mA,
  // all-ones fields) and returns it byte for byte.
  const RefusedCase accepted[] = {
      {"longest strings", [](Record& r) { PutStrings(r, std::u16string(15, u'a'), std::u16string(31, u'b'), std::u16string(15, u'1')); }},
      {"empty strings", [](Record& r) { PutStrings(r, u"", u"", u""); }},
      {"text the dialog refuses", [](Record& r) { PutStrings(r, u"a,b", u"\t", u"-"); }},
      {"bInterval 16, 66 MHz, Kappa, IN pipe", [](Record& r) { r[field::kInterval] = 16; r[field::kFifoClock] = 1; r[field::kFifoMode] = 0; r[field::kChannelConfig] = 4; }},
      {"5000 mA, bus-powered", [](Record& r) { Set16(r, field::kPowerConsumption, 5000); r[field::kPowerAttributes] = 0x80; }},
      {"other fields as they come", [](Record& r) { r[field::kReserved] = 7; Set16(r, field::kFeatures, 0xFFFF); Set32(r, field::kGpioControl, 0xFFFFFFFF); }},
  };
  for (const auto& c : accepted) {
    ChipModel chip(Settings());
    const Record record = Edited(c.edit);
    EXPECT_TRUE(Set(chip, record)) << c.name;
    EXPECT_EQ(chip.StoredConfiguration(), record) << c.name;
  }
}

TEST(ChipModel, DamagedStoredRecordRunsTheFactoryRecord) {
  // A stored record with FIFO clock 9 and one flagged with a bad checksum both run the factory
  // record, the status byte telling which.
  ChipSettings invalid = Settings();
  invalid.stored = Edited([](Record& r) { r[field::kFifoClock] = 9; });
  ChipModel invalidChip(invalid);
  Record expected = invalid.factory;
  expected[field::kStatus] = kCustomConfigInvalid;
  EXPECT_EQ(Get(invalidChip), expected);

  ChipSettings checksum = Settings();
  checksum.stored = Edited([](Record& r) { r[field::kFifoMode] = 0; });
  checksum.storedChecksumValid = false;
  ChipModel checksumChip(checksum);
  expected[field::kStatus] = kCustomConfigChecksumInvalid;
  EXPECT_EQ(Get(checksumChip), expected);
  // A new set repairs it.
  ASSERT_TRUE(Set(checksumChip, *checksum.stored));
  EXPECT_EQ(Get(checksumChip)[field::kStatus], kCustomConfigUsed);
}

TEST(ChipModel, DescriptorsFollowTheConfigurationInForce) {
  // The descriptors run once for USB 3 (0x0300) and once for USB 2.1 (0x0210), whose layout and
  // power units differ.
  for (USHORT bcdUSB : {USHORT{0x0300}, USHORT{0x0210}}) {
    ChipModel chip(Settings(Family::Vexor32, bcdUSB));
    const Record record = Edited([](Record& r) {
      Set16(r, field::kVendorId, 0xABCD);
      Set16(r, field::kProductId, 0x0042);
      PutStrings(r, u"Maker", u"Widget", u"XYZ9");
      r[field::kPowerAttributes] = 0x9F;  // bus-powered; bits 4-0 are not the chip's to present
      Set16(r, field::kPowerConsumption, 900);
      r[field::kChannelConfig] = 3;
      r[field::kInterval] = 4;
    });
    ASSERT_TRUE(Set(chip, record));
    const auto device = Descriptor(chip, 1);
    ASSERT_EQ(device.size(), 18u);
    // Offsets 8 and 9 of the device descriptor hold idVendor, 10 and 11 idProduct, low byte first.
    EXPECT_EQ(device[8] | device[9] << 8, 0xABCD);
    EXPECT_EQ(device[10] | device[11] << 8, 0x0042);
    const auto configuration = Descriptor(chip, 2);
    // bmAttributes at offset 7: the record's 0x9F comes out as 0x80.
    EXPECT_EQ(configuration[7], 0x80);
    EXPECT_EQ(configuration[8], bcdUSB >= 0x0300 ? 112 : 255);  // 900 / 8, or 900 / 2 at most 255
    // Interface 1 holds only the OUT pipe of "1 OUT Pipe"; the interrupt endpoint has bInterval 4.
    const std::size_t companion = bcdUSB >= 0x0300 ? 6 : 0;
    // The configuration descriptor (9) and interface 0 (9) come first, then its interrupt endpoint
    // (7) and, on USB 3, its 6-byte companion: 25 or 31.
    const std::size_t interface1 = 9 + 9 + 7 + companion;
    EXPECT_EQ(configuration[interface1 + 2], 1);   // bInterfaceNumber
    EXPECT_EQ(configuration[interface1 + 4], 1);   // one endpoint
    // The one endpoint of interface 1 has address 0x02, an OUT endpoint since bit 7 is clear.
    EXPECT_EQ(configuration[interface1 + 9 + 2], 0x02);
    // Offset 6 of the first endpoint descriptor is bInterval, taken from the record.
    EXPECT_EQ(configuration[9 + 9 + 6], 4);
    EXPECT_EQ(Descriptor(chip, 3, 1), MakeStringDescriptor(u"Maker"));
    EXPECT_EQ(Descriptor(chip, 3, 2), MakeStringDescriptor(u"Widget"));
    EXPECT_EQ(Descriptor(chip, 3, 3), MakeStringDescriptor(u"XYZ9"));
    // Back to the factory identity after an erase.
    chip.Control(kErase, {});
    EXPECT_EQ(Descriptor(chip, 3, 3), MakeStringDescriptor(u"000000000001"));
    // The factory record's 96 gives 96 / 8 = 12 on USB 3 and 96 / 2 = 48 on USB 2.
    EXPECT_EQ(Descriptor(chip, 2)[8], bcdUSB >= 0x0300 ? 12 : 48);
  }
}

TEST(ChipModel, RegistersTellTheFamilyAndLetOnlyBit21Change) {
  for (Family family : {Family::Vexor32, Family::Vexor16}) {
    ChipModel chip(Settings(family));
    // Request 0x03 with wValue 1 reads registers at the address in wIndex; bit 1 of the top byte
    // at 0x8400 is set for Vexor32 alone.
    const auto id = Request(chip, {0xC0, 0x03, 0x0001, 0x8400, 4});
    ASSERT_EQ(id.size(), 4u);
    EXPECT_EQ((id[3] & 0x02) != 0, family == Family::Vexor32);
    const ULONG before = chip.Register(kControlRegister);
    EXPECT_EQ(before & kControlWritableBits, 0u);
    std::vector<UCHAR> ones(4, 0xFF);
    // All ones written at 0x8000 change the control register by exactly kControlWritableBits,
    // which were clear before.
    EXPECT_FALSE(chip.Control({0x40, 0x03, 0x0001, 0x8000, 4}, ones).stall);
    EXPECT_EQ(chip.Register(kControlRegister), before | kControlWritableBits);
    std::vector<UCHAR> zeros(4, 0);
    // Zeros written at 0x8400 are accepted, yet the next read gives the same bytes.
    chip.Control({0x40, 0x03, 0x0001, 0x8400, 4}, zeros);
    EXPECT_EQ(Request(chip, {0xC0, 0x03, 0x0001, 0x8400, 4}), id);  // read-only
  }
  ChipModel chip(Settings());
  bool stalled = false;
  // A 512-byte read at 0x8200 is answered whole, while 513 bytes from 0x8000 and any read with
  // wValue 2 stall.
  EXPECT_EQ(Request(chip, {0xC0, 0x03, 0x0001, 0x8200, 512}, &stalled).size(), 512u);  // inside the block
  Request(chip, {0xC0, 0x03, 0x0001, 0x8000, 513}, &stalled);
  EXPECT_TRUE(stalled);
  Request(chip, {0xC0, 0x03, 0x0002, 0x0000, 4}, &stalled);
  EXPECT_TRUE(stalled);
  // A read that starts mid-register takes its upper bytes.
  chip.SetRegister(kControlRegister, 0x11223344);
  // 0x11223344 is held as 44 33 22 11, so two bytes from offset 2 give 22 11.
  EXPECT_EQ(Request(chip, {0xC0, 0x03, 0x0001, 0x8002, 2}), (std::vector<UCHAR>{0x22, 0x11}));
}

TEST(ChipModel, FirmwareVersionIsFourBytesLittleEndian) {
  ChipSettings settings = Settings();
  settings.firmwareVersion = 0x01020304;
  ChipModel chip(settings);
  // 0x01020304 comes back low byte first; a request for 8 bytes still yields 4.
  EXPECT_EQ(Request(chip, {0xC0, 0xF1, 0, 0, 4}), (std::vector<UCHAR>{4, 3, 2, 1}));
  EXPECT_EQ(Request(chip, {0xC0, 0xF1, 0, 0, 8}).size(), 4u);
}

TEST(FlashFile, StoredRecordSurvivesAReload) {
  const auto path = (TempDir() / "survives.flash").string();
  std::filesystem::remove(path);
  Record record = Edited([](Record& r) { r[field::kChannelConfig] = 1; });
  {
    vxusb::SimulatedHost host;
    vxusb::ScopedHost scoped(host);
    // The set goes through WinUSB calls on the chip's interface path instead of
    // ChipModel::Control, and the host writes it to the flash file.
    auto& chip = host.AddChip({.flashFile = path});
    EXPECT_FALSE(chip.StoredConfiguration().has_value());
    HANDLE file = CreateFileW(chip.InterfacePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
    WINUSB_INTERFACE_HANDLE handle = nullptr;
    ASSERT_TRUE(WinUsb_Initialize(file, &handle));
    ULONG transferred = 0;
    EXPECT_TRUE(WinUsb_ControlTransfer(handle, kSet, record.data(), 152, &transferred, nullptr));
    WinUsb_Free(handle);
    CloseHandle(file);
  }
  // Once the host is gone, the file holds exactly one record.
  ASSERT_EQ(std::filesystem::file_size(path), kRecordSize);
  vxusb::SimulatedHost host;
  auto& reloaded = host.AddChip({.flashFile = path});
  ASSERT_TRUE(reloaded.StoredConfiguration().has_value());
  EXPECT_EQ(*reloaded.StoredConfiguration(), record);
  EXPECT_EQ(reloaded.ConfigurationAnswer()[field::kStatus], kCustomConfigUsed);

  ChipSettings settings = Settings();
  settings.flashFile = path;
  settings.stored = record;
  // A ChipModel built straight from settings naming the same file; its erase deletes the file.
  ChipModel eraser(settings);
  EXPECT_FALSE(eraser.Control(kErase, {}).stall);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(FlashFile, UnwritableFlashRefusesTheSet) {
  ChipSettings settings = Settings();
  // The parent folder does not exist, so the save fails, the set stalls and nothing is stored.
  settings.flashFile = (TempDir() / "no-such-folder" / "chip.flash").string();
  ChipModel chip(settings);
  EXPECT_FALSE(Set(chip, Edited([](Record&) {})));
  EXPECT_FALSE(chip.StoredConfiguration().has_value());
}

std::string Content(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Bytes(const Record& record) { return {record.begin(), record.end()}; }

// The entries of a folder, compared before and after so a temporary file left behind shows up.
std::set<std::filesystem::path> Listing(const std::filesystem::path& folder) {
  return {std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()};
}

// A folder of its own for each test, holding a flash file with `record` stored.
std::filesystem::path FlashFolder(const char* name, const Record& record) {
  const auto folder = TempDir() / name;
  // remove_all first, so files from an earlier run do not count.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "chip.flash", std::ios::binary) << Bytes(record);
  return folder;
}

// A link planted at the name the new file is made under never has the record written through it:
// that name is passed over for the next, the file behind the link keeps its content, and the
// flash file is a file of its own.
TEST(FlashFile, IsNeverWrittenThroughAPlantedLink) {
  const Record old = Edited([](Record& r) { r[field::kChannelConfig] = 1; });
  const auto folder = FlashFolder("planted", old);
  std::ofstream(folder / "victim") << "not yours";
  std::filesystem::create_symlink(folder / "victim", folder / ".planted");
  const auto before = Listing(folder);
  std::vector<std::string> names{".planted", ".fresh"};
  // The name source handed to WriteFlashFile gives ".planted" first, then ".fresh" on every later
  // call, since the last name is never erased.
  const auto next = [&names] {
    const std::string name = names.front();
    if (names.size() > 1) names.erase(names.begin());
    return name;
  };

  const Record record = Edited([](Record& r) { r[field::kChannelConfig] = 2; });
  EXPECT_TRUE(WriteFlashFile((folder / "chip.flash").string(), record, next));
  EXPECT_EQ(Content(folder / "victim"), "not yours");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / ".planted"));
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "chip.flash"));
  EXPECT_EQ(Content(folder / "chip.flash"), Bytes(record));
  EXPECT_EQ(Listing(folder), before) << "no file left behind";
}

// A save changes the record alone: the file keeps the mode it had, whatever the umask gives.
TEST(FlashFile, ASaveKeepsTheFilesMode) {
  const auto folder = FlashFolder("mode", Edited([](Record&) {}));
  const auto path = folder / "chip.flash";
  for (const auto mode : {std::filesystem::perms(0600), std::filesystem::perms(0664)}) {
    // The mode is set before each save and must come through it unchanged, 0600 and 0664 alike.
    std::filesystem::permissions(path, mode);
    EXPECT_TRUE(WriteFlashFile(path.string(), Edited([](Record& r) { r[field::kChannelConfig] = 2; })));
    EXPECT_EQ(std::filesystem::status(path).permissions(), mode);
  }
}

// A save that fails for want of room (here: the process may write no more than 100 bytes to a
// file) leaves the old file as it was and no other file behind; the chip stalls the set and keeps
// the old record.
TEST(FlashFile, AFailedSaveKeepsTheOldRecordAndStalls) {
  const Record old = Edited([](Record& r) { r[field::kChannelConfig] = 1; });
  const auto folder = FlashFolder("full", old);
  const auto before = Listing(folder);
  ChipSettings settings = Settings();
  settings.flashFile = (folder / "chip.flash").string();
  settings.stored = old;
  ChipModel chip(settings);

  // The size limit drops to 100 bytes, below a record's 152, and SIGXFSZ is ignored so the write
  // fails with an error instead of ending the process; both are restored before any check.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool stored = Set(chip, Edited([](Record& r) { r[field::kChannelConfig] = 2; }));
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(stored);
  EXPECT_EQ(Content(folder / "chip.flash"), Bytes(old));
  EXPECT_EQ(Listing(folder), before);
  EXPECT_EQ(chip.StoredConfiguration(), old);
  // The record in force keeps the old channel config, 1.
  EXPECT_EQ(chip.ConfigurationInForce()[field::kChannelConfig], 1);
}

TEST(FlashFile, ReadingChecksTheFile) {
  std::optional<Record> stored;
  std::string error;
  // A missing file is a success with no record.
  EXPECT_TRUE(ReadFlashFile((TempDir() / "absent.flash").string(), stored, error));
  EXPECT_FALSE(stored.has_value());
  const auto shortFile = (TempDir() / "short.flash").string();
  std::ofstream(shortFile) << "abc";
  EXPECT_FALSE(ReadFlashFile(shortFile, stored, error));
  EXPECT_EQ(error, "holds 3 bytes, not the 152 of a record");
  // TempDir() is a folder, refused as not a regular file.
  EXPECT_FALSE(ReadFlashFile(TempDir().string(), stored, error));
  EXPECT_EQ(error, "is not a regular file");
  const auto longFile = (TempDir() / "long.flash").string();
  std::ofstream(longFile) << std::string(5000, 'x');
  EXPECT_FALSE(ReadFlashFile(longFile, stored, error));
  EXPECT_EQ(error, "holds 5000 bytes, not the 152 of a record");
  // A save would replace a link, not the file it leads to, whether that is there or not.
  for (const char* target : {"short.flash", "absent.flash"}) {
    const auto link = TempDir() / "link.flash";
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
    EXPECT_FALSE(ReadFlashFile(link.string(), stored, error)) << target;
    EXPECT_EQ(error, "is a symbolic link: name the file it leads to");
  }
}

}  // namespace
