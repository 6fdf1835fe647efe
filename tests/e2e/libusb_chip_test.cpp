// The device library over the libusb host, with chips on a umockdev bus: discovery, a whole
// read-write-erase session and the failures of the bus, each through the VX_ API and real libusb.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "library/pyrene.h"
#include "platform/usb/system_host.h"
#include "tests/e2e/vx_over_libusb.h"

namespace {

using vxtest::BusFault;

// Returns a pointer into `list`, or nullptr when no entry has that ID; with duplicate IDs the
// first one wins, and the pointer is valid only while `list` is alive and unchanged.
const VX_DEVICE_INFO* WithId(const std::vector<VX_DEVICE_INFO>& list, ULONG id) {
  auto it = std::find_if(list.begin(), list.end(), [&](const VX_DEVICE_INFO& info) { return info.ID == id; });
  return it == list.end() ? nullptr : &*it;
}

// The third chip carries vendor 0x1234 and product 0xABCD, so the first refresh lists only the two
// default chips. The bcdUSB of 0x0210 is what gives the second chip VX_FLAGS_USB2 rather than
// USB3.
TEST_F(VxOverLibusb, ListsTheChipsWithTheirStringsSpeedAndFamily) {
  Plug(1, {.serial = u"A1"});
  Plug(2, {.family = vxchip::Family::Vexor16, .bcdUSB = 0x0210, .serial = u"B2"});
  Plug(3, {.vendorId = 0x1234, .productId = 0xABCD, .serial = u"C3"});
  StartHost();
  auto list = RefreshedList();
  ASSERT_EQ(list.size(), 2u);
  // The list has no set order, so entries are found by ID rather than by place. An ID is the
  // vendor id in the high half and the product id in the low half: 0x2B1E and 0x7E32 give
  // 0x2B1E7E32.
  const VX_DEVICE_INFO* vexor32 = WithId(list, 0x2B1E7E32);
  const VX_DEVICE_INFO* vexor16 = WithId(list, 0x2B1E7E16);
  ASSERT_TRUE(vexor32 && vexor16);
  EXPECT_EQ(vexor32->Type, VX_TYPE_VEXOR32);
  EXPECT_EQ(vexor32->Flags, VX_FLAGS_USB3);
  EXPECT_STREQ(vexor32->SerialNumber, "A1");
  EXPECT_STREQ(vexor32->Description, "Tavrel SuperSpeed-FIFO Bridge");
  EXPECT_EQ(vexor32->vxHandle, VX_NO_HANDLE);
  EXPECT_EQ(vexor16->Type, VX_TYPE_VEXOR16);
  EXPECT_EQ(vexor16->Flags, VX_FLAGS_USB2);
  EXPECT_STREQ(vexor16->SerialNumber, "B2");
  EXPECT_STREQ(vexor16->Description, "Tavrel SuperSpeed-FIFO Bridge");

  // VEXOR_USB_IDS brings in the chip that carries other ids.
  setenv("VEXOR_USB_IDS", "1234:ABCD", 1);
  // The host reads VEXOR_USB_IDS when it is made, so the host is rebuilt. The old host's scope
  // ends before host_ is replaced, and the variable is unset at once so that no later host sees
  // it.
  std::string error;
  scoped_.reset();
  host_ = vxusb::MakeSystemHost(error);
  unsetenv("VEXOR_USB_IDS");
  ASSERT_TRUE(host_) << error;
  scoped_.emplace(*host_);
  list = RefreshedList();
  // The third chip now counts too, as 0x1234ABCD; it answers like any Vexor32, so its type and
  // serial are read from it.
  ASSERT_EQ(list.size(), 3u);
  const VX_DEVICE_INFO* other = WithId(list, 0x1234ABCD);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Type, VX_TYPE_VEXOR32);
  EXPECT_STREQ(other->SerialNumber, "C3");
}

TEST_F(VxOverLibusb, OpensReadsWritesErasesAndCloses) {
  auto& chip = Plug(1);
  StartHost();
  ASSERT_EQ(RefreshedList().size(), 1u);
  VX_HANDLE handle = nullptr;
  ASSERT_EQ(VX_Open(&handle), VX_OK);
  EXPECT_EQ(DeviceList.Entries[0].vxHandle, handle);
  // Bit 21 is 0x00200000, checked in register 0x00018000 as the chip model holds it.
  EXPECT_NE(chip.Register(0x00018000) & 0x00200000, 0u) << "the open sets bit 21 of the control register";

  ULONG firmware = 0;
  EXPECT_EQ(VX_GetFirmwareVersion(handle, &firmware), VX_OK);
  EXPECT_EQ(firmware, 0x0105u);
  VX_CHIP_CONFIGURATION record{};
  ASSERT_EQ(VX_GetChipConfiguration(handle, &record), VX_OK);
  EXPECT_EQ(BytesOf(record), BytesOf(chip.ConfigurationAnswer()));

  // These fields are changed so that the stored record differs from the chip's factory answer.
  // Once a record is stored, the get returns it with FlashEEPROMDetection set to CustomConfigUsed.
  record.bInterval = 3;
  record.OptionalFeatureSupport |= 0x0C00;
  ASSERT_EQ(VX_SetChipConfiguration(handle, &record), VX_OK);
  ASSERT_TRUE(chip.StoredConfiguration());
  EXPECT_EQ(BytesOf(*chip.StoredConfiguration()), BytesOf(record));
  VX_CHIP_CONFIGURATION reread{};
  ASSERT_EQ(VX_GetChipConfiguration(handle, &reread), VX_OK);
  EXPECT_EQ(reread.bInterval, 3);
  EXPECT_EQ(reread.FlashEEPROMDetection, CustomConfigUsed);

  // A null record is the erase: it sends the set request with no data, and the chip drops its
  // stored record.
  ASSERT_EQ(VX_SetChipConfiguration(handle, nullptr), VX_OK);
  EXPECT_FALSE(chip.StoredConfiguration());
  EXPECT_EQ(VX_Close(handle), VX_OK);
  EXPECT_EQ(DeviceList.Entries[0].vxHandle, VX_NO_HANDLE);

  // What travelled on the bus after the open's own requests: version, get, set, get, erase.
  std::vector<std::string> sent;
  // SetupHex gives bmRequestType, bRequest, then wValue, wIndex and wLength, each low byte first.
  // "C0 CF 01 00 00 00 98 00" is a vendor read, request 0xCF, value 1, of 0x98 (152) bytes, the
  // record's size. The erase is "40 CF" with length 0.
  for (const auto& request : chip.Requests()) sent.push_back(request.SetupHex());
  ASSERT_GE(sent.size(), 5u);
  EXPECT_THAT(std::vector<std::string>(sent.end() - 5, sent.end()),
              ::testing::ElementsAre("C0 F1 00 00 00 00 04 00", "C0 CF 01 00 00 00 98 00", "40 CF 00 00 00 00 98 00",
                                     "C0 CF 01 00 00 00 98 00", "40 CF 00 00 00 00 00 00"));
}

// Each failure on the bus, and the status the VX_ call gives for it.
enum class Call { GetConfiguration, SetConfiguration, Erase, FirmwareVersion, ReadRegister };

// requestType and request pick the transfer the chip fails next, fault is how it fails, and status
// is what the VX_ call must return.
struct BusFailureCase {
  const char* name;
  Call call;
  UCHAR requestType;
  UCHAR request;
  BusFault fault;
  VX_STATUS status;
};

// Lets googletest print a case by its name instead of its bytes.
void PrintTo(const BusFailureCase& c, std::ostream* out) { *out << c.name; }

class VxBusFailures : public VxOverLibusb, public ::testing::WithParamInterface<BusFailureCase> {};

// For a set, the record is fetched first so that the set sends a real record. That get uses 0xC0
// and so passes a fault aimed at 0x40; if it fails anyway, its status is returned and no set is
// made. The final return is reached only for a value outside the enum.
VX_STATUS Make(Call call, VX_HANDLE handle) {
  VX_CHIP_CONFIGURATION record{};
  switch (call) {
    case Call::GetConfiguration: return VX_GetChipConfiguration(handle, &record);
    case Call::SetConfiguration: {
      const VX_STATUS got = VX_GetChipConfiguration(handle, &record);
      return got == VX_OK ? VX_SetChipConfiguration(handle, &record) : got;
    }
    case Call::Erase: return VX_SetChipConfiguration(handle, nullptr);
    case Call::FirmwareVersion: {
      ULONG version = 0;
      return VX_GetFirmwareVersion(handle, &version);
    }
    case Call::ReadRegister: {
      UCHAR bytes[4] = {};
      return AccessChipRegister(handle, 0x00018000, bytes, sizeof bytes, true);
    }
  }
  return VX_OK;
}

TEST_P(VxBusFailures, GiveTheirStatus) {
  const BusFailureCase& c = GetParam();
  auto& chip = Plug(1);
  StartHost();
  ASSERT_EQ(RefreshedList().size(), 1u);
  // The 100 ms pipe time-out makes a Timeout fault fail quickly rather than after the 5 s default.
  VX_HANDLE handle = OpenWithShortTimeout();
  ASSERT_TRUE(handle);
  chip.FailNext(c.requestType, c.request, c.fault);
  EXPECT_EQ(Make(c.call, handle), c.status);
  // Whatever happened on the bus, the handle closes and leaves nothing behind.
  EXPECT_EQ(VX_Close(handle), VX_OK);
}

// Short(0) makes the register read move no bytes, which the library reports as VX_IO_INCOMPLETE.
// The last argument names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Table, VxBusFailures,
    ::testing::Values(
        BusFailureCase{"GetTimesOut", Call::GetConfiguration, 0xC0, 0xCF, BusFault::Timeout(), VX_TIMEOUT},
        BusFailureCase{"GetStalls", Call::GetConfiguration, 0xC0, 0xCF, BusFault::Stall(), VX_OTHER_ERROR},
        BusFailureCase{"GetUnplugged", Call::GetConfiguration, 0xC0, 0xCF, BusFault::Unplug(), VX_DEVICE_NOT_CONNECTED},
        BusFailureCase{"SetTimesOut", Call::SetConfiguration, 0x40, 0xCF, BusFault::Timeout(), VX_TIMEOUT},
        BusFailureCase{"SetStalls", Call::SetConfiguration, 0x40, 0xCF, BusFault::Stall(), VX_OTHER_ERROR},
        BusFailureCase{"EraseUnplugged", Call::Erase, 0x40, 0xCF, BusFault::Unplug(), VX_DEVICE_NOT_CONNECTED},
        BusFailureCase{"VersionStalls", Call::FirmwareVersion, 0xC0, 0xF1, BusFault::Stall(), VX_OTHER_ERROR},
        BusFailureCase{"RegisterReadMovesNothing", Call::ReadRegister, 0xC0, 0x03, BusFault::Short(0),
                       VX_IO_INCOMPLETE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VxOverLibusb, ShortAnswerLeavesTheRestOfTheRecordAsItWas) {
  auto& chip = Plug(1);
  StartHost();
  ASSERT_EQ(RefreshedList().size(), 1u);
  VX_HANDLE handle = OpenWithShortTimeout();
  ASSERT_TRUE(handle);
  // The chip answers the next 0xCF read with only its first 20 bytes. The get still reports VX_OK,
  // copies those 20 bytes, and leaves the rest at the 0xAB filler.
  chip.FailNext(0xC0, 0xCF, BusFault::Short(20));
  VX_CHIP_CONFIGURATION record;
  std::memset(&record, 0xAB, sizeof record);
  EXPECT_EQ(VX_GetChipConfiguration(handle, &record), VX_OK);
  const auto bytes = BytesOf(record);
  const auto answer = BytesOf(chip.ConfigurationAnswer());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 20, answer.begin()));
  EXPECT_TRUE(std::all_of(bytes.begin() + 20, bytes.end(), [](UCHAR b) { return b == 0xAB; }));
  EXPECT_EQ(VX_Close(handle), VX_OK);
}

// The chip is listed from its hardware id, but reading its strings is refused, so the OPENED flag
// marks it.
TEST_F(VxOverLibusb, ChipTheUserMayNotOpenIsListedAsOpenedAndRefusesTheOpen) {
  unsigned devnum = 0;
  Plug(1, {}, {}, &devnum);
  bus_->DenyAccess(devnum);
  StartHost();
  const auto list = RefreshedList();
  ASSERT_EQ(list.size(), 1u);
  // The marks from the hardware id stand; nothing could be read from the chip itself.
  EXPECT_EQ(list[0].Flags, VX_FLAGS_OPENED | VX_FLAGS_USB3);
  EXPECT_EQ(list[0].Type, VX_TYPE_NONE);
  EXPECT_EQ(list[0].ID, 0x2B1E7E32u);
  EXPECT_STREQ(list[0].SerialNumber, "");
  EXPECT_STREQ(list[0].Description, "");
  // The handle starts non-null so the test can see that a failed open clears it.
  VX_HANDLE handle = reinterpret_cast<VX_HANDLE>(1);
  // Access denied is not in the library's table: it is "other error".
  EXPECT_EQ(VX_Open(&handle), VX_OTHER_ERROR);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(DeviceList.Entries[0].vxHandle, VX_NO_HANDLE);
}

}  // namespace
