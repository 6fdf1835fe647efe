/*
 * Drives the library's chip requests (configuration get, set and erase, firmware version and
 * register access) against a simulated chip. It checks each control transfer's setup bytes, data
 * stage and interface, and the status each failure maps to. RequestsTest opens the chip's
 * interface file for overlapped use and initializes WinUSB on it, filling a VX_DEVICE_CONTEXT
 * whose address is the handle every request is given. TearDown frees the WinUSB handle and closes
 * the file, so LibraryTest's destructor, which runs after it, finds nothing of the library left
 * behind.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "library/pyrene.h"
#include "platform/win32/last_error.h"
#include "tests/library/library_fixture.h"

namespace {

using vxusb::Failure;
using vxusb::Step;

// A context with interface 0 open on a chip, made as VX_Open makes it, for the requests alone.
class RequestsTest : public LibraryTest {
 protected:
  void Attach(const vxusb::SimulatedChip& chip) {
    context_.FileHandle = CreateFileW(chip.InterfacePath().c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(context_.FileHandle, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(WinUsb_Initialize(context_.FileHandle, &context_.InterfaceHandle));
    context_.IsOpen = 1;
  }

  void TearDown() override {
    // The WinUSB handle was made on the file, so it is freed first; a zero field means that handle
    // was never opened and is skipped.
    if (context_.InterfaceHandle) WinUsb_Free(context_.InterfaceHandle);
    if (context_.FileHandle) CloseHandle(context_.FileHandle);
  }

  // The returned chip is the one host_ added, already attached, so requests through handle() reach
  // it.
  vxusb::SimulatedChip& AttachedChip(vxusb::ChipSpec spec = {}) {
    auto& chip = host_.AddChip(std::move(spec));
    Attach(chip);
    return chip;
  }

  VX_HANDLE handle() { return &context_; }

  VX_DEVICE_CONTEXT context_{};
};

TEST_F(RequestsTest, EveryRequestKindSendsItsSetupBytesAndData) {
  auto& chip = AttachedChip({.registers = {{0x00018000, 0x11223344}}});
  // record is the chip's own answer, so the set case writes back exactly what the get case reads.
  const VX_CHIP_CONFIGURATION record = ToConfiguration(chip.ConfigurationAnswer());
  // 0x11223344 as it travels on the bus, low byte first.
  const std::vector<UCHAR> registerBytes{0x44, 0x33, 0x22, 0x11};

  struct Case {
    const char* name;
    std::function<VX_STATUS()> request;
    const char* setup;
    std::vector<UCHAR> data;  // the data stage on the bus
  };
  ULONG version = 0;
  VX_CHIP_CONFIGURATION got{};
  VX_CHIP_CONFIGURATION sent = record;
  UCHAR readBack[4] = {};
  UCHAR written[4] = {0x44, 0x33, 0x22, 0x11};
  // Each setup string is the eight setup bytes: request type (0xC0 in, 0x40 out), request, then
  // wValue, wIndex and wLength low byte first. For the register cases the address 0x00018000 is
  // split, with its high half 0x0001 in wValue and its low half 0x8000 in wIndex. The
  // configuration cases carry wLength 0x0098, the 152 bytes of the record, and the erase has
  // wLength 0 and no data.
  const Case cases[] = {
      {"configuration get", [&] { return VX_GetChipConfiguration(handle(), &got); }, "C0 CF 01 00 00 00 98 00",
       BytesOf(chip.ConfigurationAnswer())},
      {"configuration set", [&] { return VX_SetChipConfiguration(handle(), &sent); }, "40 CF 00 00 00 00 98 00",
       BytesOf(record)},
      {"erase", [&] { return VX_SetChipConfiguration(handle(), nullptr); }, "40 CF 00 00 00 00 00 00", {}},
      {"firmware version", [&] { return VX_GetFirmwareVersion(handle(), &version); }, "C0 F1 00 00 00 00 04 00",
       {0x05, 0x01, 0x00, 0x00}},
      {"register read", [&] { return AccessChipRegister(handle(), 0x00018000, readBack, 4, true); },
       "C0 03 01 00 00 80 04 00", registerBytes},
      {"register write", [&] { return AccessChipRegister(handle(), 0x00018000, written, 4, false); },
       "40 03 01 00 00 80 04 00", registerBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared before each case so Transfers holds that case's transfer alone.
    chip.ClearRecords();
    EXPECT_EQ(c.request(), VX_OK);
    const auto transfers = chip.Transfers();
    ASSERT_EQ(transfers.size(), 1u);
    EXPECT_EQ(transfers[0].SetupHex(), c.setup);
    EXPECT_EQ(transfers[0].data, c.data);
    EXPECT_EQ(transfers[0].interfaceNumber, 0);
  }
  // The firmware answer 05 01 00 00, read low byte first, gives 0x0105.
  EXPECT_EQ(version, 0x0105u);
  EXPECT_EQ(BytesOf(got), BytesOf(record));
  EXPECT_EQ(std::vector<UCHAR>(readBack, readBack + 4), registerBytes);
  EXPECT_FALSE(chip.StoredConfiguration().has_value()) << "the erase came last";
}

// Each Windows error code is set as the thread's last error and run through MapLastErrorToStatus;
// every code not in the list, neighbours of listed ones included, must fall back to
// VX_OTHER_ERROR.
TEST(StatusTable, MapsEachWindowsErrorAndFallsBackForTheRest) {
  const struct {
    DWORD error;
    VX_STATUS status;
  } cases[] = {
      {0, VX_OK},
      {6, VX_INVALID_HANDLE},
      {8, VX_NOT_ENOUGH_MEMORY},
      {38, VX_HANDLE_EOF},
      {55, VX_DEVICE_NOT_CONNECTED},
      {87, VX_INVALID_PARAMETER},
      {121, VX_TIMEOUT},
      {170, VX_BUSY},
      {259, VX_NO_MORE_ITEMS},
      {995, VX_OPERATION_ABORTED},
      {996, VX_IO_INCOMPLETE},
      {997, VX_IO_PENDING},
      {1167, VX_DEVICE_NOT_CONNECTED},
      {1200, VX_BAD_DEVICE},
      {1450, VX_NO_SYSTEM_RESOURCES},
      {0x80004002, VX_BAD_DEVICE},
      // Unlisted values, neighbours of listed ones among them.
      {1, VX_OTHER_ERROR},
      {7, VX_OTHER_ERROR},
      {31, VX_OTHER_ERROR},
      {260, VX_OTHER_ERROR},
      {998, VX_OTHER_ERROR},
      {1168, VX_OTHER_ERROR},
      {0x80070057, VX_OTHER_ERROR},
      {0xFFFFFFFF, VX_OTHER_ERROR},
  };
  for (const auto& c : cases) {
    SetLastError(c.error);
    EXPECT_EQ(MapLastErrorToStatus(), c.status) << "error " << c.error;
    EXPECT_EQ(GetLastError(), c.error) << "the last error is left as it was";
  }
  // Pins the numeric values of three statuses, so renumbering them fails here.
  EXPECT_EQ(VX_STATUS{30}, VX_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(VX_STATUS{2}, VX_BAD_DEVICE);
  EXPECT_EQ(VX_STATUS{32}, VX_OTHER_ERROR);
  EXPECT_EQ(VX_LIBRARY_VERSION, 0x01040001u);
}

TEST_F(RequestsTest, FailedTransfersGiveTheMappedStatusAndFalseWithoutErrorIsSuccess) {
  auto& chip = AttachedChip();
  struct Case {
    const char* name;
    Step step;
    Failure failure;
    VX_STATUS expected;
  };
  const Case cases[] = {
      {"time-out", Step::ConfigurationGet, Failure::Timeout(), VX_TIMEOUT},
      {"stall", Step::ConfigurationGet, Failure::Stall(), VX_OTHER_ERROR},
      {"unplugged", Step::ConfigurationGet, Failure::Unplug(), VX_DEVICE_NOT_CONNECTED},
      {"busy", Step::ConfigurationGet, Failure::Error(ERROR_BUSY), VX_BUSY},
      {"false, last error 0", Step::ConfigurationGet, Failure::FalseNoError(), VX_OK},
      {"firmware time-out", Step::FirmwareVersion, Failure::Timeout(), VX_TIMEOUT},
      {"firmware false, last error 0", Step::FirmwareVersion, Failure::FalseNoError(), VX_OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replugging first gives each case a connected chip, whatever the case before it did.
    chip.Plug();
    chip.FailNext(c.step, c.failure);
    VX_STATUS status;
    // A call that returns FALSE with last error 0 counts as success and its delivered data is
    // kept, so the VX_OK rows also check the version and the record.
    if (c.step == Step::FirmwareVersion) {
      ULONG version = 0;
      status = VX_GetFirmwareVersion(handle(), &version);
      if (c.expected == VX_OK) {
        EXPECT_EQ(version, 0x0105u);
      }
    } else {
      VX_CHIP_CONFIGURATION record{};
      status = VX_GetChipConfiguration(handle(), &record);
      if (c.expected == VX_OK) {
        EXPECT_EQ(BytesOf(record), BytesOf(chip.ConfigurationAnswer()));
      }
    }
    EXPECT_EQ(status, c.expected);
    if (c.failure.kind == Failure::Kind::Unplug) {
      // The file died with the unplug; the chip comes back under a fresh file.
      TearDown();
      // TearDown released the dead file's handles; zeroing context_ keeps the fixture's own
      // TearDown at the end from freeing or closing them a second time.
      context_ = {};
      chip.Plug();
      Attach(chip);
    }
  }
}

TEST_F(RequestsTest, AShortConfigurationGetLeavesTheRestOfTheRecord) {
  auto& chip = AttachedChip();
  chip.FailNext(Step::ConfigurationGet, Failure::Short(100));
  VX_CHIP_CONFIGURATION record;
  // The short answer moves only the first 100 of the 152 bytes; the 0xAA fill shows the other 52
  // stay as they were, and the call still reports VX_OK.
  std::memset(&record, 0xAA, sizeof record);
  EXPECT_EQ(VX_GetChipConfiguration(handle(), &record), VX_OK);
  const auto answer = BytesOf(chip.ConfigurationAnswer());
  const auto got = BytesOf(record);
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100, answer.begin()));
  EXPECT_EQ(std::vector<UCHAR>(got.begin() + 100, got.end()), std::vector<UCHAR>(52, 0xAA));
}

TEST_F(RequestsTest, RegisterAccessesGoInChunksOfAtMost512Bytes) {
  auto& chip = AttachedChip();
  std::vector<UCHAR> pattern(1300);
  // i * 7 + 1 cut to a byte makes neighbouring bytes differ, so a chunk landing at the wrong
  // offset shows up.
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<UCHAR>(i * 7 + 1);
  // Registers are loaded four bytes at a time, low byte first, so reading them back in order
  // yields the pattern unchanged.
  for (ULONG word = 0; word < 1300; word += 4) {
    ULONG value = 0;
    std::memcpy(&value, pattern.data() + word, 4);
    chip.SetRegister(0x00018000 + word, value);
  }
  std::vector<UCHAR> back(1300);
  EXPECT_EQ(AccessChipRegister(handle(), 0x00018000, back.data(), 1300, true), VX_OK);
  EXPECT_EQ(back, pattern);
  EXPECT_EQ(AccessChipRegister(handle(), 0x00018000, pattern.data(), 1300, false), VX_OK);
  const auto transfers = chip.Transfers();
  ASSERT_EQ(transfers.size(), 6u);
  // 1300 bytes go as 512, 512 and 276 (wLength 00 02 and 14 01), and wIndex advances by 512 each
  // time, 0x8000, 0x8200, 0x8400, so the address follows the bytes already moved.
  const char* expected[] = {"C0 03 01 00 00 80 00 02", "C0 03 01 00 00 82 00 02", "C0 03 01 00 00 84 14 01",
                            "40 03 01 00 00 80 00 02", "40 03 01 00 00 82 00 02", "40 03 01 00 00 84 14 01"};
  std::vector<UCHAR> written;
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(transfers[i].SetupHex(), expected[i]) << i;
    // Only the three write transfers, from index 3 on, carry the bytes written.
    if (i >= 3) written.insert(written.end(), transfers[i].data.begin(), transfers[i].data.end());
  }
  EXPECT_EQ(written, pattern);
}

TEST_F(RequestsTest, AShortChunkIsContinuedBehindTheLastByteMoved) {
  auto& chip = AttachedChip({.registers = {{0x00018000, 0xA1B2C3D4}}});
  chip.FailNext(Step::RegisterRead, Failure::Short(2));
  UCHAR value[4] = {};
  EXPECT_EQ(AccessChipRegister(handle(), 0x00018000, value, 4, true), VX_OK);
  const auto transfers = chip.Transfers();
  ASSERT_EQ(transfers.size(), 2u);
  EXPECT_EQ(transfers[0].SetupHex(), "C0 03 01 00 00 80 04 00");
  // The first chunk moved 2 of its 4 bytes, so the second starts at 0x8002 and asks for the
  // remaining 2.
  EXPECT_EQ(transfers[1].SetupHex(), "C0 03 01 00 02 80 02 00");
  // 0xA1B2C3D4 low byte first, whole despite the split.
  EXPECT_EQ(std::vector<UCHAR>(value, value + 4), (std::vector<UCHAR>{0xD4, 0xC3, 0xB2, 0xA1}));
}

TEST_F(RequestsTest, RegisterAccessRefusalsAndFailures) {
  auto& chip = AttachedChip();
  UCHAR value[4] = {};
  struct Case {
    const char* name;
    std::function<void()> arm;
    VX_HANDLE handle;
    UCHAR* buffer;
    VX_STATUS expected;
    std::size_t transfers;
  };
  // Bad arguments are refused before any transfer, and register access answers
  // VX_INVALID_PARAMETER even for a missing handle, where the VX_ calls tested below answer
  // VX_INVALID_HANDLE. A transfer that moves nothing gives VX_IO_INCOMPLETE; FALSE with last error
  // 0 is judged by the bytes moved, VX_OK when all came and VX_IO_INCOMPLETE when none did.
  const Case cases[] = {
      {"null buffer", [] {}, handle(), nullptr, VX_INVALID_PARAMETER, 0},
      {"null handle", [] {}, nullptr, value, VX_INVALID_PARAMETER, 0},
      {"all-bits-set handle", [] {}, VX_NO_HANDLE, value, VX_INVALID_PARAMETER, 0},
      {"nothing moved", [&] { chip.FailNext(Step::RegisterRead, Failure::ZeroBytes()); }, handle(), value,
       VX_IO_INCOMPLETE, 1},
      {"false, last error 0, all moved", [&] { chip.FailNext(Step::RegisterRead, Failure::FalseNoError()); },
       handle(), value, VX_OK, 1},
      {"false, last error 0, nothing moved",
       [&] { chip.FailNext(Step::RegisterRead, Failure::FalseNoError(0)); }, handle(), value, VX_IO_INCOMPLETE, 1},
      {"time-out", [&] { chip.FailNext(Step::RegisterRead, Failure::Timeout()); }, handle(), value, VX_TIMEOUT, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip.ClearRecords();
    c.arm();
    EXPECT_EQ(AccessChipRegister(c.handle, 0x00018000, c.buffer, 4, true), c.expected);
    EXPECT_EQ(chip.Transfers().size(), c.transfers);
  }
  // A failure in a later chunk ends the access with its status.
  chip.ClearRecords();
  // 600 bytes go as 512 and 88, so the two expected transfers are the good first chunk and the
  // failing second.
  chip.FailNext(Step::RegisterRead, Failure::Timeout(), 1, 1);
  std::vector<UCHAR> big(600);
  EXPECT_EQ(AccessChipRegister(handle(), 0x00018000, big.data(), 600, true), VX_TIMEOUT);
  EXPECT_EQ(chip.Transfers().size(), 2u);
}

TEST_F(RequestsTest, ARefusedRecordIsNeitherSentNorChanged) {
  auto& chip = AttachedChip();
  VX_CHIP_CONFIGURATION record = ToConfiguration(chip.ConfigurationAnswer());
  // FIFOClock 2 is what gets refused here: the next test sends 0x0FFF in OptionalFeatureSupport
  // alone and is accepted.
  record.FIFOClock = 2;
  record.OptionalFeatureSupport = 0x0FFF;
  const auto before = BytesOf(record);
  EXPECT_EQ(VX_SetChipConfiguration(handle(), &record), VX_INVALID_PARAMETER);
  EXPECT_TRUE(chip.Transfers().empty());
  // The refused record keeps bits 10 and 11, whereas an accepted set clears them in the caller's
  // copy.
  EXPECT_EQ(BytesOf(record), before);
}

TEST_F(RequestsTest, ASetClearsBits10And11InTheCallersRecordWhateverTheTransferDoes) {
  auto& chip = AttachedChip();
  VX_CHIP_CONFIGURATION record = ToConfiguration(chip.ConfigurationAnswer());
  record.OptionalFeatureSupport = 0x0FFF;
  EXPECT_EQ(VX_SetChipConfiguration(handle(), &record), VX_OK);
  // 0x0FFF with bits 10 and 11 (0x0C00) cleared is 0x03FF.
  EXPECT_EQ(record.OptionalFeatureSupport, 0x03FF);
  auto transfers = chip.Transfers();
  ASSERT_EQ(transfers.size(), 1u);
  ASSERT_EQ(transfers[0].data.size(), 152u);
  // On the bus the field is bytes 140 and 141 of the 152, low byte first.
  EXPECT_EQ(transfers[0].data[140], 0xFF);
  EXPECT_EQ(transfers[0].data[141], 0x03);
  ASSERT_TRUE(chip.StoredConfiguration().has_value());

  // A set that times out: VX_TIMEOUT, and the bits stay cleared.
  chip.ClearRecords();
  record.OptionalFeatureSupport = 0xFC03;
  chip.FailNext(Step::ConfigurationSet, Failure::Timeout());
  EXPECT_EQ(VX_SetChipConfiguration(handle(), &record), VX_TIMEOUT);
  // 0xFC03 with 0x0C00 cleared gives 0xF003.
  EXPECT_EQ(record.OptionalFeatureSupport, 0xF003);
  EXPECT_EQ(chip.Transfers().size(), 1u);
}

TEST_F(RequestsTest, MissingHandlesAndOutputsAreRefusedWithNothingSent) {
  auto& chip = AttachedChip();
  ULONG version = 0;
  VX_CHIP_CONFIGURATION record = ToConfiguration(chip.ConfigurationAnswer());
  // Both the null handle and VX_NO_HANDLE are refused as VX_INVALID_HANDLE by every call, the
  // erase with a null record included, before anything reaches the chip.
  for (VX_HANDLE none : {VX_HANDLE{}, VX_NO_HANDLE}) {
    EXPECT_EQ(VX_GetFirmwareVersion(none, &version), VX_INVALID_HANDLE);
    EXPECT_EQ(VX_GetChipConfiguration(none, &record), VX_INVALID_HANDLE);
    EXPECT_EQ(VX_SetChipConfiguration(none, &record), VX_INVALID_HANDLE);
    EXPECT_EQ(VX_SetChipConfiguration(none, nullptr), VX_INVALID_HANDLE);
  }
  // With a valid handle, a null output is VX_INVALID_PARAMETER instead.
  EXPECT_EQ(VX_GetFirmwareVersion(handle(), nullptr), VX_INVALID_PARAMETER);
  EXPECT_EQ(VX_GetChipConfiguration(handle(), nullptr), VX_INVALID_PARAMETER);
  EXPECT_TRUE(chip.Transfers().empty());
}

}  // namespace
