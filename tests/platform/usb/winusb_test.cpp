/*
 * Drives the WinUSB and device-file calls against the simulated host through UsbTest. Each test
 * adds a chip to host_, opens it with Start or Open, makes calls, and then checks both the Windows
 * results and what the chip recorded: open files, claimed interfaces, pipe calls, descriptor
 * requests and control transfers. Failures are armed on the chip per step and are consumed by the
 * requests they match. Parameterised suites cover each failure kind on a read and each step that
 * can fail.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "platform/process/run_end.h"
#include "platform/usb/chip/chip_record.h"
#include "tests/platform/usb/usb_fixture.h"

namespace {

using vxusb::Failure;
using vxusb::SetupBytes;
using vxusb::Step;

// Fields are RequestType, Request, Value, Index, Length: kConfigurationGet goes out on the bus as
// C0 CF 01 00 00 00 98 00, where 0x98 is 152.
constexpr WINUSB_SETUP_PACKET kConfigurationGet{0xC0, 0xCF, 1, 0, 152};
constexpr WINUSB_SETUP_PACKET kConfigurationSet{0x40, 0xCF, 0, 0, 152};
// kErase is the configuration-set request with no data stage; sent after a set, it leaves the chip
// with no stored configuration.
constexpr WINUSB_SETUP_PACKET kErase{0x40, 0xCF, 0, 0, 0};
constexpr WINUSB_SETUP_PACKET kFirmwareVersion{0xC0, 0xF1, 0, 0, 4};
// Value 0x0001 and index 0x8000 together address the register that the chip later reads back as
// 0x00018000.
constexpr WINUSB_SETUP_PACKET kRegisterRead{0xC0, 0x03, 0x0001, 0x8000, 4};
constexpr WINUSB_SETUP_PACKET kRegisterWrite{0x40, 0x03, 0x0001, 0x8000, 4};

// Shrinks the buffer to the count reported, so a short answer shows up as a shorter vector.
std::vector<UCHAR> Descriptor(WINUSB_INTERFACE_HANDLE handle, UCHAR type, UCHAR index, ULONG size,
                              USHORT language = 0) {
  std::vector<UCHAR> buffer(size);
  ULONG transferred = 0;
  EXPECT_TRUE(WinUsb_GetDescriptor(handle, type, index, language, buffer.data(), size, &transferred))
      << GetLastError();
  buffer.resize(transferred);
  return buffer;
}

// The expected bytes come from the model's own string-descriptor builder, so the tests check
// delivery and not the encoding.
std::vector<UCHAR> Utf16Descriptor(std::u16string_view text) { return vxchip::MakeStringDescriptor(text); }

using WinUsb = UsbTest;

// Each WinUsb_Initialize counts as one claimed interface, even when two handles share one file.
TEST_F(WinUsb, OpensTheChipAndHoldsSeveralHandlesOnOneFile) {
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE first = Start(chip);
  EXPECT_EQ(chip.OpenFiles(), 1);
  // A second handle on the same file, used and freed while the first stays open.
  WINUSB_INTERFACE_HANDLE second = nullptr;
  ASSERT_TRUE(WinUsb_Initialize(file_, &second));
  EXPECT_NE(second, first);
  EXPECT_EQ(chip.ClaimedInterfaces(), 2);
  // String index 3 is the serial number: the device descriptor's last three index bytes are 1, 2
  // and 3.
  EXPECT_EQ(Descriptor(second, USB_STRING_DESCRIPTOR_TYPE, 3, 130, 0x0409), Utf16Descriptor(u"000000000001"));
  EXPECT_TRUE(WinUsb_Free(second));
  EXPECT_EQ(Descriptor(first, USB_STRING_DESCRIPTOR_TYPE, 2, 258, 0x0409),
            Utf16Descriptor(u"Tavrel SuperSpeed-FIFO Bridge"));
  // Closing the file with its first handle releases every claim.
  Close();
  EXPECT_EQ(chip.OpenFiles(), 0);
  EXPECT_EQ(chip.ClaimedInterfaces(), 0);
}

// Once the run has ended nothing new reaches a chip: opens, descriptor requests and control
// transfers fail at once, as an aborted transfer fails; what was open can still be released.
TEST_F(WinUsb, OnceTheRunHasEndedNoRequestReachesTheChipAndWhatIsOpenIsReleased) {
  // EndRun comes after Start, so the refusals are tested on a file and handle that are already
  // open.
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  vxplat::EndRun();
  UCHAR buffer[152] = {};
  // Starts at 7 so the check afterwards shows that a refused call zeroes it.
  ULONG transferred = 7;
  const struct {
    const char* name;
    std::function<BOOL()> call;
  } refused[] = {
      {"a control transfer",
       [&] { return WinUsb_ControlTransfer(handle, kConfigurationSet, buffer, sizeof buffer, &transferred, nullptr); }},
      {"a descriptor request",
       [&] { return WinUsb_GetDescriptor(handle, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, buffer, 18, &transferred); }},
      {"an open", [&] { return Open(chip.InterfacePath()) != INVALID_HANDLE_VALUE; }},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_FALSE(c.call());
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  }
  // Even the refused calls clear transferred.
  EXPECT_EQ(transferred, 0u);
  EXPECT_TRUE(chip.Requests().empty());
  // The refused configuration set stored nothing.
  EXPECT_FALSE(chip.StoredConfiguration().has_value());
  Close();
  EXPECT_EQ(chip.OpenFiles(), 0);
  EXPECT_EQ(chip.ClaimedInterfaces(), 0);

  // A new run needs a fresh Start; the earlier handle was released by Close.
  vxplat::StartRun();  // the next run reaches the chip again
  handle = Start(chip);
  EXPECT_TRUE(WinUsb_ControlTransfer(handle, kConfigurationGet, buffer, sizeof buffer, &transferred, nullptr));
  EXPECT_EQ(chip.Requests().size(), 1u);
}

TEST_F(WinUsb, DeviceFileRefusals) {
  auto& chip = host_.AddChip();
  SetLastError(0);
  // A path with one extra character is unknown.
  EXPECT_EQ(Open(chip.InterfacePath() + u"x"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Only OPEN_EXISTING is accepted: CREATE_ALWAYS is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(CreateFileW(chip.InterfacePath().c_str(), GENERIC_READ, 0, nullptr, 2 /* CREATE_ALWAYS */,
                        FILE_FLAG_OVERLAPPED, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // WinUSB needs a file opened for overlapped I/O.
  HANDLE plain = Open(chip.InterfacePath(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(plain, INVALID_HANDLE_VALUE);
  // Preset to a non-null value so the check shows that a failed initialize writes nullptr.
  WINUSB_INTERFACE_HANDLE handle = reinterpret_cast<WINUSB_INTERFACE_HANDLE>(1);
  EXPECT_FALSE(WinUsb_Initialize(plain, &handle));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(handle, nullptr);
  EXPECT_TRUE(CloseHandle(plain));
  // Closing the same handle a second time fails with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(CloseHandle(plain));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(WinUsb, ChipUnpluggedBetweenListingAndOpening) {
  auto& stays = host_.AddChip();
  auto& goes = host_.AddChip();
  // The chip disappears at the moment its device file is opened, not when the list is taken.
  goes.FailNext(Step::DeviceFile, Failure::Unplug());
  const auto listed = ListAll();
  EXPECT_NE(listed.find(goes.InterfacePath()), std::u16string::npos);
  SetLastError(0);
  EXPECT_EQ(Open(goes.InterfacePath()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // Once the failed open has happened, the list holds only the remaining chip, its path followed
  // by two NULs.
  EXPECT_EQ(ListAll(), stays.InterfacePath() + u'\0' + u'\0');
  // Plugging the chip back in makes the same path open again.
  goes.Plug();
  HANDLE file = Open(goes.InterfacePath());
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
}

TEST_F(WinUsb, FilesOpenedBeforeAnUnplugStayDead) {
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE before = Start(chip);
  // Unplugging and replugging leaves the chip present, but handles opened before the unplug stay
  // tied to the earlier connection.
  chip.Unplug();
  chip.Plug();
  UCHAR version[4];
  ULONG transferred = 0;
  EXPECT_FALSE(WinUsb_ControlTransfer(before, kFirmwareVersion, version, 4, &transferred, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  WINUSB_INTERFACE_HANDLE again = nullptr;
  // Even a new WinUSB handle on the old file is refused; only a freshly opened file works.
  EXPECT_FALSE(WinUsb_Initialize(file_, &again));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  HANDLE fresh = Open(chip.InterfacePath());
  ASSERT_TRUE(WinUsb_Initialize(fresh, &again));
  EXPECT_TRUE(WinUsb_ControlTransfer(again, kFirmwareVersion, version, 4, &transferred, nullptr));
  WinUsb_Free(again);
  CloseHandle(fresh);
}

TEST_F(WinUsb, InvalidAndFreedHandlesAreRefused) {
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE freed = Start(chip);
  ASSERT_TRUE(WinUsb_Free(freed));
  // Cleared so that Close does not free the already-freed handle a second time.
  interface_ = nullptr;
  WINUSB_INTERFACE_HANDLE orphan = nullptr;  // its device file gets closed under it
  {
    HANDLE file = Open(chip.InterfacePath());
    ASSERT_TRUE(WinUsb_Initialize(file, &orphan));
    CloseHandle(file);
  }
  UCHAR buffer[200] = {};
  ULONG transferred = 0;
  ULONG timeout = 100;
  WINUSB_INTERFACE_HANDLE out = nullptr;
  // Covers a null handle, a freed one, one whose file was closed under it, and one that was never
  // issued; every call must fail with ERROR_INVALID_HANDLE.
  for (WINUSB_INTERFACE_HANDLE bad : {WINUSB_INTERFACE_HANDLE{}, freed, orphan, reinterpret_cast<WINUSB_INTERFACE_HANDLE>(-1)}) {
    SCOPED_TRACE(testing::Message() << bad);
    auto refused = [](BOOL result) { return !result && GetLastError() == ERROR_INVALID_HANDLE; };
    SetLastError(0);
    EXPECT_TRUE(refused(WinUsb_GetDescriptor(bad, 1, 0, 0, buffer, 18, &transferred)));
    SetLastError(0);
    EXPECT_TRUE(refused(WinUsb_ControlTransfer(bad, kConfigurationGet, buffer, 152, &transferred, nullptr)));
    SetLastError(0);
    EXPECT_TRUE(refused(WinUsb_GetAssociatedInterface(bad, 0, &out)));
    SetLastError(0);
    EXPECT_TRUE(refused(WinUsb_SetPipePolicy(bad, 0x82, PIPE_TRANSFER_TIMEOUT, 4, &timeout)));
    SetLastError(0);
    EXPECT_TRUE(refused(WinUsb_AbortPipe(bad, 0x81)));
  }
  SetLastError(0);
  // A second free of the same handle is refused.
  EXPECT_FALSE(WinUsb_Free(freed));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(WinUsb_Initialize(reinterpret_cast<HANDLE>(0x1234), &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Freeing the orphaned handle succeeds even though its file is gone, which keeps the fixture's
  // leak check balanced.
  EXPECT_TRUE(WinUsb_Free(orphan));  // a handle outliving its file is still freed
  Close();
  EXPECT_EQ(chip.OpenFiles(), 0);
  EXPECT_EQ(chip.ClaimedInterfaces(), 0);
  // None of the refused calls reached the chip.
  EXPECT_TRUE(chip.Requests().empty());
}

TEST_F(WinUsb, DescriptorsOfAUsb3Chip) {
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  EXPECT_EQ(Descriptor(handle, USB_DEVICE_DESCRIPTOR_TYPE, 0, 18),
            (std::vector<UCHAR>{18, 1, 0x00, 0x03, 0, 0, 0, 9, 0x1E, 0x2B, 0x32, 0x7E, 0x00, 0x03, 1, 2, 3, 1}));
  const auto header = Descriptor(handle, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 10);
  ASSERT_EQ(header.size(), 10u);
  // wTotalLength is little-endian, in bytes 2 and 3 of the header.
  const USHORT total = static_cast<USHORT>(header[2] | header[3] << 8);
  // Interface 0: one interrupt endpoint; interface 1: eight bulk endpoints; each with a companion.
  EXPECT_EQ(total, 9 + (9 + 13) + (9 + 8 * 13));
  EXPECT_EQ(header[4], 2);     // bNumInterfaces
  // Bit 7 is always set, 0x40 marks self-powered and 0x20 marks remote wakeup.
  EXPECT_EQ(header[7], 0xE0);  // self-powered, remote wakeup
  EXPECT_EQ(header[8], 12);    // 96 mA in units of 8 mA
  const auto whole = Descriptor(handle, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, total);
  EXPECT_EQ(whole.size(), total);
  // String 0 is the language list: a single entry, 0x0409.
  EXPECT_EQ(Descriptor(handle, USB_STRING_DESCRIPTOR_TYPE, 0, 255), (std::vector<UCHAR>{4, 3, 0x09, 0x04}));
  EXPECT_EQ(Descriptor(handle, USB_STRING_DESCRIPTOR_TYPE, 1, 255, 0x0409), Utf16Descriptor(u"Tavrel"));
  // A short buffer takes the descriptor's first bytes.
  EXPECT_EQ(Descriptor(handle, USB_STRING_DESCRIPTOR_TYPE, 1, 4, 0x0409), (std::vector<UCHAR>{14, 3, 'T', 0}));
  // Each was a GET_DESCRIPTOR request on the bus.
  const auto requests = chip.DescriptorRequests();
  // The six requests are: device, configuration header, whole configuration, string 0, string 1
  // with 255 bytes, and string 1 with 4 bytes.
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[0].SetupHex(), "80 06 00 01 00 00 12 00");
  EXPECT_EQ(requests[1].SetupHex(), "80 06 00 02 00 00 0A 00");
  // wValue is 0x0301 (index 1, type 3) sent low byte first, followed by language 0x0409 and length
  // 255.
  EXPECT_EQ(requests[4].SetupHex(), "80 06 01 03 09 04 FF 00");
  // Descriptor requests are kept apart from Transfers, which holds only the other control
  // transfers.
  EXPECT_TRUE(chip.Transfers().empty());
  // Unknown descriptors are stalled.
  UCHAR buffer[8];
  ULONG transferred = 7;
  // There is no string 4; the stall becomes ERROR_GEN_FAILURE and transferred is cleared from 7 to
  // 0.
  EXPECT_FALSE(WinUsb_GetDescriptor(handle, USB_STRING_DESCRIPTOR_TYPE, 4, 0x0409, buffer, 8, &transferred));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
  EXPECT_EQ(transferred, 0u);
  // GetDescriptor requires a transferred pointer, unlike ControlTransfer.
  EXPECT_FALSE(WinUsb_GetDescriptor(handle, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, buffer, 8, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WinUsb, Usb2ChipDescriptors) {
  auto& chip = host_.AddChip({.bcdUSB = 0x0210, .interfaces = 1});
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  const auto device = Descriptor(handle, USB_DEVICE_DESCRIPTOR_TYPE, 0, 18);
  EXPECT_EQ(device[2], 0x10);
  EXPECT_EQ(device[3], 0x02);
  // A USB 2 device gives 64 bytes here instead of the USB 3 exponent.
  EXPECT_EQ(device[7], 64);
  const auto header = Descriptor(handle, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 255);
  // 9 + 9 + 7 = 25 bytes; the configuration fits in a single 255-byte read.
  EXPECT_EQ(header.size(), 9u + 9 + 7);  // one interface, one endpoint, no companions
  EXPECT_EQ(header[4], 1);
  // 48 × 2 mA gives the same 96 mA that a USB 3 chip reports as 12 × 8 mA.
  EXPECT_EQ(header[8], 48);  // 96 mA in units of 2 mA
}

TEST_F(WinUsb, AssociatedInterfacesFollowTheFirst) {
  auto& chip = host_.AddChip({.interfaces = 3});
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  WINUSB_INTERFACE_HANDLE first = nullptr;
  WINUSB_INTERFACE_HANDLE second = nullptr;
  // Preset to non-null so the check shows that a failed lookup writes nullptr.
  WINUSB_INTERFACE_HANDLE third = reinterpret_cast<WINUSB_INTERFACE_HANDLE>(1);
  ASSERT_TRUE(WinUsb_GetAssociatedInterface(handle, 0, &first));
  ASSERT_TRUE(WinUsb_GetAssociatedInterface(handle, 1, &second));
  // Associated index 0 is interface 1, so with three interfaces index 2 runs past the end.
  EXPECT_FALSE(WinUsb_GetAssociatedInterface(handle, 2, &third));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(third, nullptr);
  EXPECT_EQ(chip.ClaimedInterfaces(), 3);
  ULONG timeout = 5000;
  EXPECT_TRUE(WinUsb_SetPipePolicy(first, 0x82, PIPE_TRANSFER_TIMEOUT, 4, &timeout));
  EXPECT_TRUE(WinUsb_SetPipePolicy(second, 0x03, PIPE_TRANSFER_TIMEOUT, 4, &timeout));
  // A time-out value must be 4 bytes long.
  EXPECT_FALSE(WinUsb_SetPipePolicy(first, 0x82, PIPE_TRANSFER_TIMEOUT, 2, &timeout));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(WinUsb_SetPipePolicy(first, 0x82, 0x07, 4, &timeout));
  EXPECT_TRUE(WinUsb_AbortPipe(handle, 0x81));
  // Each entry records the interface number: the first associated handle is interface 1 and the
  // second is interface 2.
  EXPECT_EQ(chip.PipePolicies(), (std::vector<vxusb::PipePolicyCall>{{1, 0x82, 5000}, {2, 0x03, 5000}}));
  EXPECT_EQ(chip.AbortedPipes(), (std::vector<vxusb::PipeCall>{{0, 0x81}}));
  EXPECT_TRUE(WinUsb_Free(first));
  EXPECT_TRUE(WinUsb_Free(second));
  // Only the handle from Start is still claimed.
  EXPECT_EQ(chip.ClaimedInterfaces(), 1);
}

TEST_F(WinUsb, RecordsEverySetupPacketWithItsDataStage) {
  auto& chip = host_.AddChip({.firmwareVersion = 0x0105});
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  std::array<UCHAR, 152> record{};
  ULONG transferred = 0;
  ASSERT_TRUE(WinUsb_ControlTransfer(handle, kConfigurationGet, record.data(), 152, &transferred, nullptr));
  EXPECT_EQ(transferred, 152u);
  EXPECT_EQ(record[0], 0x1E);
  // Changes one field of the record read back and writes the whole record to the chip.
  record[vxchip::field::kChannelConfig] = 2;
  ASSERT_TRUE(WinUsb_ControlTransfer(handle, kConfigurationSet, record.data(), 152, &transferred, nullptr));
  UCHAR version[4] = {};
  ASSERT_TRUE(WinUsb_ControlTransfer(handle, kFirmwareVersion, version, 4, &transferred, nullptr));
  // Firmware version 0x0105 arrives little-endian as 05 01.
  EXPECT_EQ(version[0], 0x05);
  EXPECT_EQ(version[1], 0x01);
  // The control pipe's time-out goes with each transfer.
  ULONG timeout = 750;
  ASSERT_TRUE(WinUsb_SetPipePolicy(handle, 0, PIPE_TRANSFER_TIMEOUT, 4, &timeout));
  UCHAR value[4] = {};
  ASSERT_TRUE(WinUsb_ControlTransfer(handle, kRegisterRead, value, 4, &transferred, nullptr));
  // The read returned 03 01 00 00; setting 0x20 in byte 2 makes the register 0x00200103.
  value[2] |= 0x20;
  // ControlTransfer accepts a null transferred pointer.
  ASSERT_TRUE(WinUsb_ControlTransfer(handle, kRegisterWrite, value, 4, nullptr, nullptr));
  ASSERT_TRUE(WinUsb_ControlTransfer(handle, kErase, nullptr, 0, &transferred, nullptr));
  EXPECT_EQ(transferred, 0u);

  const auto transfers = chip.Transfers();
  ASSERT_EQ(transfers.size(), 6u);
  EXPECT_EQ(transfers[0].setup, SetupBytes(0xC0, 0xCF, 1, 0, 152));
  EXPECT_EQ(transfers[0].SetupHex(), "C0 CF 01 00 00 00 98 00");
  EXPECT_EQ(transfers[1].SetupHex(), "40 CF 00 00 00 00 98 00");
  // The write's data stage holds exactly the record the host sent.
  EXPECT_EQ(transfers[1].data, std::vector<UCHAR>(record.begin(), record.end()));
  EXPECT_EQ(transfers[2].SetupHex(), "C0 F1 00 00 00 00 04 00");
  EXPECT_EQ(transfers[2].DataHex(), "05 01 00 00");
  EXPECT_EQ(transfers[3].SetupHex(), "C0 03 01 00 00 80 04 00");
  EXPECT_EQ(transfers[4].SetupHex(), "40 03 01 00 00 80 04 00");
  EXPECT_EQ(transfers[4].DataHex(), "03 01 20 00");
  EXPECT_EQ(transfers[5].SetupHex(), "40 CF 00 00 00 00 00 00");
  EXPECT_TRUE(transfers[5].data.empty());
  for (const auto& t : transfers) EXPECT_TRUE(t.ok);
  EXPECT_EQ(transfers[2].timeoutMs, 5000u);
  EXPECT_EQ(transfers[3].timeoutMs, 750u);
  EXPECT_EQ(chip.Register(0x00018000), 0x00200103u);
  // The erase came after the set, so nothing is stored.
  EXPECT_FALSE(chip.StoredConfiguration().has_value());  // the erase came last
}

// A long run costs no more memory as it goes: a chip keeps only its latest requests.
TEST_F(WinUsb, AChipKeepsItsLatestRequestsAndForgetsOlderOnes) {
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  UCHAR bytes[4] = {};
  ULONG transferred = 0;
  ASSERT_TRUE(WinUsb_ControlTransfer(handle, kFirmwareVersion, bytes, 4, &transferred, nullptr));
  // One firmware read plus kChipRecordsKept register reads is one more than the chip keeps, so the
  // oldest request is dropped.
  for (std::size_t i = 0; i < vxusb::kChipRecordsKept; ++i) {
    ASSERT_TRUE(WinUsb_ControlTransfer(handle, kRegisterRead, bytes, 4, &transferred, nullptr));
  }
  const auto requests = chip.Requests();
  ASSERT_EQ(requests.size(), vxusb::kChipRecordsKept);
  EXPECT_EQ(requests.front().SetupHex(), "C0 03 01 00 00 80 04 00");  // the firmware version's is forgotten
}

TEST_F(WinUsb, ControlTransferArgumentChecks) {
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  UCHAR buffer[152] = {};
  ULONG transferred = 9;
  int overlapped = 0;
  // An OVERLAPPED argument is refused before anything reaches the chip.
  EXPECT_FALSE(WinUsb_ControlTransfer(handle, kConfigurationGet, buffer, 152, &transferred, &overlapped));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // A buffer shorter than wLength (151 against 152) is refused, and transferred is cleared from 9.
  EXPECT_FALSE(WinUsb_ControlTransfer(handle, kConfigurationGet, buffer, 151, &transferred, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(transferred, 0u);
  EXPECT_TRUE(chip.Requests().empty());
  // An unknown vendor request is stalled by the chip.
  EXPECT_FALSE(WinUsb_ControlTransfer(handle, WINUSB_SETUP_PACKET{0xC0, 0x77, 0, 0, 4}, buffer, 4, &transferred, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_GEN_FAILURE);
}

// One injected failure of a device-to-host request (configuration get), on a buffer that starts
// filled with 0xEE.
struct ReadFailureCase {
  const char* name;
  Failure failure;
  BOOL result;
  DWORD error;  // last error when FALSE
  ULONG transferred;
  // Gives gtest the case name to print instead of raw bytes.
  friend void PrintTo(const ReadFailureCase& c, std::ostream* os) { *os << c.name; }
};

class WinUsbReadFailures : public UsbTest, public ::testing::WithParamInterface<ReadFailureCase> {};

TEST_P(WinUsbReadFailures, GiveTheirResultAndDeliverOnlyWhatMoved) {
  const auto& c = GetParam();
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  chip.FailNext(Step::ConfigurationGet, c.failure);
  // The answer is taken before the transfer, so the delivered bytes can be compared with what the
  // chip had to give.
  const vxchip::Record answer = chip.ConfigurationAnswer();
  std::array<UCHAR, 152> buffer;
  buffer.fill(0xEE);
  // 12345 and 0xDEAD are sentinels showing that the call itself sets both.
  ULONG transferred = 12345;
  SetLastError(0xDEAD);
  EXPECT_EQ(WinUsb_ControlTransfer(handle, kConfigurationGet, buffer.data(), 152, &transferred, nullptr), c.result);
  if (!c.result) {
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(transferred, c.transferred);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    // Bytes up to the transferred count match the answer; every byte after it keeps the 0xEE fill.
    ASSERT_EQ(buffer[i], i < c.transferred ? answer[i] : 0xEE) << "byte " << i;
  }
  const auto transfers = chip.Transfers();
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(transfers[0].ok, c.result != FALSE);
  EXPECT_EQ(transfers[0].transferred, c.transferred);
  EXPECT_EQ(transfers[0].data.size(), c.transferred);

  // The failure was for the next request only, unless it unplugged the chip.
  const bool unplugged = c.failure.kind == Failure::Kind::Unplug;
  SetLastError(0);
  // Any failure other than an unplug is used up by one request, so the next read succeeds; an
  // unplug persists.
  EXPECT_EQ(WinUsb_ControlTransfer(handle, kConfigurationGet, buffer.data(), 152, &transferred, nullptr), !unplugged);
  if (unplugged) {
    EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
    // With no chip present the list is a single NUL.
    EXPECT_EQ(ListAll(), std::u16string(1, u'\0'));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WinUsbReadFailures,
    ::testing::Values(ReadFailureCase{"Timeout", Failure::Timeout(), FALSE, ERROR_SEM_TIMEOUT, 0},
                      ReadFailureCase{"Stall", Failure::Stall(), FALSE, ERROR_GEN_FAILURE, 0},
                      ReadFailureCase{"Short", Failure::Short(10), TRUE, 0, 10},
                      ReadFailureCase{"ShortBeyondAnswer", Failure::Short(500), TRUE, 0, 152},
                      ReadFailureCase{"ZeroBytes", Failure::ZeroBytes(), TRUE, 0, 0},
                      ReadFailureCase{"FalseNoError", Failure::FalseNoError(), FALSE, ERROR_SUCCESS, 152},
                      ReadFailureCase{"FalseNoErrorShort", Failure::FalseNoError(2), FALSE, ERROR_SUCCESS, 2},
                      ReadFailureCase{"Error", Failure::Error(ERROR_BAD_DEVICE), FALSE, ERROR_BAD_DEVICE, 0},
                      ReadFailureCase{"DefaultError", Failure::Error(), FALSE, ERROR_GEN_FAILURE, 0},
                      ReadFailureCase{"Unplug", Failure::Unplug(), FALSE, ERROR_DEVICE_NOT_CONNECTED, 0}),
    [](const auto& info) { return info.param.name; });

TEST_F(WinUsb, WritesThatFailOrComeShortStoreNothing) {
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  vxchip::Record record = chip.ConfigurationAnswer();
  record[vxchip::field::kFifoMode] = 0;
  ULONG transferred = 0;
  // Each of these leaves the write incomplete or failed, so the chip stores nothing: Short(100),
  // ZeroBytes and FalseNoError(151) all fall short of 152 bytes.
  for (Failure failure : {Failure::Timeout(), Failure::Stall(), Failure::Short(100), Failure::ZeroBytes(),
                          Failure::FalseNoError(151)}) {
    chip.FailNext(Step::ConfigurationSet, failure);
    WinUsb_ControlTransfer(handle, kConfigurationSet, record.data(), 152, &transferred, nullptr);
    EXPECT_FALSE(chip.StoredConfiguration().has_value()) << static_cast<int>(failure.kind);
  }
  // A transfer that reports FALSE without an error may still have done its work.
  chip.FailNext(Step::ConfigurationSet, Failure::FalseNoError());
  SetLastError(0xDEAD);
  EXPECT_FALSE(WinUsb_ControlTransfer(handle, kConfigurationSet, record.data(), 152, &transferred, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(transferred, 152u);
  ASSERT_TRUE(chip.StoredConfiguration().has_value());
  EXPECT_EQ((*chip.StoredConfiguration())[vxchip::field::kFifoMode], 0);
}

TEST_F(WinUsb, FailuresForTheNextNOrAllAndAfterSomePass) {
  auto& chip = host_.AddChip();
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  UCHAR version[4];
  ULONG transferred = 0;
  auto results = [&](int n) {
    std::string outcome;
    for (int i = 0; i < n; ++i) {
      outcome += WinUsb_ControlTransfer(handle, kFirmwareVersion, version, 4, &transferred, nullptr) ? 'o' : 'x';
    }
    return outcome;
  };
  // A count of 2 fails the next two requests of this step, then lets the rest through: xxoo.
  chip.FailNext(Step::FirmwareVersion, Failure::Timeout(), 2);
  EXPECT_EQ(results(4), "xxoo");
  // With 2 as the last argument, two requests pass first and then one fails: ooxo.
  chip.FailNext(Step::FirmwareVersion, Failure::Timeout(), 1, 2);
  EXPECT_EQ(results(4), "ooxo");
  chip.FailAlways(Step::FirmwareVersion, Failure::Stall());
  EXPECT_EQ(results(3), "xxx");
  chip.ClearFailures();
  EXPECT_EQ(results(1), "o");
  // Other request kinds were never affected.
  UCHAR record[152];
  // The armed failure does not touch firmware reads; it waits for the configuration read at the
  // end of the test.
  chip.FailNext(Step::ConfigurationGet, Failure::Timeout());
  EXPECT_EQ(results(1), "o");
  // Set and erase can share one count: the next two writes of either kind.
  chip.FailNext({Step::ConfigurationSet, Step::ConfigurationErase}, Failure::Timeout(), 2);
  EXPECT_FALSE(WinUsb_ControlTransfer(handle, kErase, nullptr, 0, &transferred, nullptr));
  EXPECT_FALSE(WinUsb_ControlTransfer(handle, kErase, nullptr, 0, &transferred, nullptr));
  EXPECT_TRUE(WinUsb_ControlTransfer(handle, kErase, nullptr, 0, &transferred, nullptr));
  // Fails because of the ConfigurationGet failure armed earlier, which was still waiting.
  EXPECT_FALSE(WinUsb_ControlTransfer(handle, kConfigurationGet, record, 152, &transferred, nullptr));
}

struct StepFailureCase {
  const char* name;
  Step step;
  Failure failure;
  DWORD error;
  friend void PrintTo(const StepFailureCase& c, std::ostream* os) { *os << c.name; }
};

class WinUsbStepFailures : public UsbTest, public ::testing::WithParamInterface<StepFailureCase> {};

TEST_P(WinUsbStepFailures, FailWithTheirWindowsError) {
  const auto& c = GetParam();
  auto& chip = host_.AddChip();
  // Opening the file and starting WinUSB are themselves steps of Start, so these two cases arm
  // their failure and make the call directly.
  if (c.step == Step::DeviceFile) {
    chip.FailNext(c.step, c.failure);
    SetLastError(0xDEAD);
    EXPECT_EQ(Open(chip.InterfacePath()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(chip.OpenFiles(), 0);
    // The failed open leaves no file, so nothing remains to close.
    return;
  }
  if (c.step == Step::WinUsbStart) {
    chip.FailNext(c.step, c.failure);
    HANDLE file = Open(chip.InterfacePath());
    WINUSB_INTERFACE_HANDLE handle = nullptr;
    SetLastError(0xDEAD);
    EXPECT_FALSE(WinUsb_Initialize(file, &handle));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(chip.ClaimedInterfaces(), 0);
    CloseHandle(file);
    return;
  }
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  // Armed only after Start, so Start's own steps are not the ones that fail.
  chip.FailNext(c.step, c.failure);
  SetLastError(0xDEAD);
  BOOL result = TRUE;
  ULONG timeout = 5000;
  UCHAR buffer[18];
  ULONG transferred = 0;
  WINUSB_INTERFACE_HANDLE associated = nullptr;
  switch (c.step) {
    case Step::AssociatedInterface: result = WinUsb_GetAssociatedInterface(handle, 0, &associated); break;
    case Step::PipePolicy: result = WinUsb_SetPipePolicy(handle, 0x82, PIPE_TRANSFER_TIMEOUT, 4, &timeout); break;
    case Step::AbortPipe: result = WinUsb_AbortPipe(handle, 0x81); break;
    case Step::DeviceDescriptor: result = WinUsb_GetDescriptor(handle, 1, 0, 0, buffer, 18, &transferred); break;
    case Step::ConfigurationDescriptor: result = WinUsb_GetDescriptor(handle, 2, 0, 0, buffer, 9, &transferred); break;
    case Step::StringDescriptor: result = WinUsb_GetDescriptor(handle, 3, 2, 0x0409, buffer, 18, &transferred); break;
    case Step::RegisterRead: result = WinUsb_ControlTransfer(handle, kRegisterRead, buffer, 4, &transferred, nullptr); break;
    case Step::RegisterWrite: result = WinUsb_ControlTransfer(handle, kRegisterWrite, buffer, 4, &transferred, nullptr); break;
    // A step with no call here fails the test rather than passing without checking.
    default: FAIL() << "no call for this step";
  }
  EXPECT_FALSE(result);
  EXPECT_EQ(GetLastError(), c.error);
  // The sentinels stay null and zero: a failed call writes no handle and no bytes.
  EXPECT_EQ(associated, nullptr);
  EXPECT_EQ(transferred, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WinUsbStepFailures,
    ::testing::Values(
        StepFailureCase{"DeviceFile", Step::DeviceFile, Failure::Error(), ERROR_ACCESS_DENIED},
        StepFailureCase{"DeviceFileBusy", Step::DeviceFile, Failure::Error(ERROR_BUSY), ERROR_BUSY},
        StepFailureCase{"DeviceFileNoError", Step::DeviceFile, Failure::FalseNoError(), ERROR_SUCCESS},
        StepFailureCase{"WinUsbStart", Step::WinUsbStart, Failure::Error(), ERROR_GEN_FAILURE},
        StepFailureCase{"WinUsbStartUnplug", Step::WinUsbStart, Failure::Unplug(), ERROR_DEVICE_NOT_CONNECTED},
        StepFailureCase{"AssociatedInterface", Step::AssociatedInterface, Failure::Error(ERROR_NOT_ENOUGH_MEMORY),
                        ERROR_NOT_ENOUGH_MEMORY},
        StepFailureCase{"PipePolicy", Step::PipePolicy, Failure::Timeout(), ERROR_SEM_TIMEOUT},
        StepFailureCase{"AbortPipe", Step::AbortPipe, Failure::Error(), ERROR_GEN_FAILURE},
        StepFailureCase{"DeviceDescriptor", Step::DeviceDescriptor, Failure::Stall(), ERROR_GEN_FAILURE},
        StepFailureCase{"ConfigurationDescriptor", Step::ConfigurationDescriptor, Failure::Timeout(), ERROR_SEM_TIMEOUT},
        StepFailureCase{"StringDescriptor", Step::StringDescriptor, Failure::Unplug(), ERROR_DEVICE_NOT_CONNECTED},
        StepFailureCase{"RegisterRead", Step::RegisterRead, Failure::Error(ERROR_IO_INCOMPLETE), ERROR_IO_INCOMPLETE},
        StepFailureCase{"RegisterWrite", Step::RegisterWrite, Failure::Stall(), ERROR_GEN_FAILURE}),
    [](const auto& info) { return info.param.name; });

}  // namespace
