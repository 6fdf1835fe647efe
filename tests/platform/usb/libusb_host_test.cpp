// The libusb host under umockdev: real libusb carries every request to the chip model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/process/run_end.h"
#include "platform/usb/system_host.h"
#include "tests/platform/usb/libusb_fixture.h"
#include "tests/support/stdout_capture.h"

namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;
using vxtest::BusFault;

constexpr WINUSB_SETUP_PACKET kConfigurationGet{0xC0, 0xCF, 1, 0, 152};
constexpr WINUSB_SETUP_PACKET kConfigurationSet{0x40, 0xCF, 0, 0, 152};

std::u16string InstanceId(const std::u16string& path) {
  WCHAR buffer[200] = {};
  ULONG size = sizeof buffer;
  DEVPROPTYPE type = 0;
  EXPECT_EQ(CM_Get_Device_Interface_PropertyW(path.c_str(), &DEVPKEY_Device_InstanceId, &type,
                                              reinterpret_cast<PBYTE>(buffer), &size, 0),
            CR_SUCCESS);
  return buffer;
}

std::u16string HardwareIds(std::u16string instanceId) {
  DEVINST node = 0;
  EXPECT_EQ(CM_Locate_DevNodeW(&node, instanceId.data(), CM_LOCATE_DEVNODE_NORMAL), CR_SUCCESS);
  WCHAR buffer[2048] = {};
  ULONG size = sizeof buffer;
  DEVPROPTYPE type = 0;
  EXPECT_EQ(
      CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_HardwareIds, &type, reinterpret_cast<PBYTE>(buffer), &size, 0),
      CR_SUCCESS);
  return std::u16string(buffer, size / sizeof(WCHAR));
}

// An environment variable set for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class LibusbHost : public LibusbTest {
 protected:
  // Opens the chip at `path` and starts WinUSB on it; TearDown releases both.
  WINUSB_INTERFACE_HANDLE Start(const std::u16string& path) {
    file_ = Open(path);
    EXPECT_NE(file_, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_TRUE(WinUsb_Initialize(file_, &interface_)) << GetLastError();
    return interface_;
  }

  void TearDown() override {
    if (interface_) WinUsb_Free(interface_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    LibusbTest::TearDown();
  }

  HANDLE file_ = INVALID_HANDLE_VALUE;
  WINUSB_INTERFACE_HANDLE interface_ = nullptr;
};

TEST_F(LibusbHost, ListsTheFamilyAndTheIdentitiesAdded) {
  Plug(1);
  Plug(2, {.family = vxchip::Family::Vexor16, .bcdUSB = 0x0210, .serial = u"000000000002"});
  Plug(3, {.vendorId = 0x1234, .productId = 0xABCD, .serial = u"000000000003"});
  StartHost();
  EXPECT_THAT(ListPaths(), UnorderedElementsAre(PathAt(1), PathAt(2, u"VID_2B1E&PID_7E16")));

  const std::u16string instanceId = InstanceId(PathAt(2, u"VID_2B1E&PID_7E16"));
  EXPECT_EQ(instanceId, u"USB\\VID_2B1E&PID_7E16\\1-2");
  // The release number is bcdDevice, which this firmware sets to its USB level.
  EXPECT_EQ(HardwareIds(instanceId),
            vxusb::MultiString({u"USB\\VID_2B1E&PID_7E16&REV_0210", u"USB\\VID_2B1E&PID_7E16"}));
  // Listing one instance's interfaces.
  GUID cls = vxusb::kPyreneInterfaceClass;
  std::u16string id = instanceId;
  ULONG length = 0;
  ASSERT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &cls, id.data(), CM_GET_DEVICE_INTERFACE_LIST_PRESENT),
            CR_SUCCESS);
  EXPECT_EQ(length, PathAt(2).size() + 2);

  StartHost({{0x2B1E, 0x7E32}, {0x1234, 0xABCD}});
  EXPECT_THAT(ListPaths(), UnorderedElementsAre(PathAt(1), PathAt(3, u"VID_1234&PID_ABCD")));
  // Other classes have no interfaces here.
  GUID other = cls;
  other.Data1 ^= 1;
  ASSERT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &other, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT),
            CR_SUCCESS);
  EXPECT_EQ(length, 1u);
}

TEST_F(LibusbHost, ChipPluggedInWhileTheHostRunsIsListedAtTheNextListing) {
  StartHost();
  EXPECT_THAT(ListPaths(), ElementsAre());
  Plug(4);
  EXPECT_THAT(ListPaths(), ElementsAre(PathAt(4)));
}

TEST_F(LibusbHost, SystemHostAddsTheIdentitiesOfVexorUsbIds) {
  Plug(1, {.vendorId = 0x1234, .productId = 0xABCD});
  {
    ScopedEnv ids("VEXOR_USB_IDS", " 1234:abcd , 5:6");
    std::string error;
    scoped_.reset();
    host_ = vxusb::MakeSystemHost(error);
    ASSERT_TRUE(host_) << error;
    scoped_.emplace(*host_);
    EXPECT_THAT(ListPaths(), ElementsAre(PathAt(1, u"VID_1234&PID_ABCD")));
  }
  // A malformed list is refused whole, naming the variable and the pair.
  ScopedEnv ids("VEXOR_USB_IDS", "1234:abcd,2b1e");
  std::string error;
  EXPECT_EQ(vxusb::MakeSystemHost(error), nullptr);
  EXPECT_EQ(error,
            "VEXOR_USB_IDS: pair 2 \"2b1e\" is not vendor:product in hexadecimal (e.g. 1234:abcd); pairs are "
            "separated by commas");
  // The host choice refuses it the same way when no scenario is asked for.
  ScopedEnv noSimulation("VEXOR_SIMULATION", "");
  EXPECT_FALSE(vxusb::InstallHostFromEnvironment(error));
  EXPECT_EQ(error.rfind("VEXOR_USB_IDS: pair 2", 0), 0u) << error;
}

TEST_F(LibusbHost, CarriesRequestsToTheChipAndNestsClaims) {
  unsigned devnum = 0;
  auto& chip = Plug(1, {}, {}, &devnum);
  StartHost();
  WINUSB_INTERFACE_HANDLE first = Start(PathAt(1));
  // A second handle on the same file while the first is open: the interface stays claimed once.
  WINUSB_INTERFACE_HANDLE second = nullptr;
  ASSERT_TRUE(WinUsb_Initialize(file_, &second)) << GetLastError();
  UCHAR text[130] = {};
  ULONG transferred = 0;
  ASSERT_TRUE(WinUsb_GetDescriptor(second, USB_STRING_DESCRIPTOR_TYPE, 3, 0x0409, text, sizeof text, &transferred));
  EXPECT_EQ(std::vector<UCHAR>(text, text + transferred), vxchip::MakeStringDescriptor(u"000000000001"));
  EXPECT_TRUE(WinUsb_Free(second));

  UCHAR record[152] = {};
  ASSERT_TRUE(WinUsb_ControlTransfer(first, kConfigurationGet, record, sizeof record, &transferred, nullptr));
  EXPECT_EQ(transferred, 152u);
  const vxchip::Record answer = chip.ConfigurationAnswer();
  EXPECT_TRUE(std::equal(answer.begin(), answer.end(), record));

  // The record goes back to the chip byte for byte.
  record[vxchip::field::kInterval] = 4;
  ASSERT_TRUE(WinUsb_ControlTransfer(first, kConfigurationSet, record, sizeof record, &transferred, nullptr));
  ASSERT_TRUE(chip.StoredConfiguration());
  EXPECT_EQ((*chip.StoredConfiguration())[vxchip::field::kInterval], 4);

  const auto requests = chip.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].SetupHex(), "80 06 03 03 09 04 82 00");
  EXPECT_EQ(requests[1].SetupHex(), "C0 CF 01 00 00 00 98 00");
  EXPECT_EQ(requests[2].SetupHex(), "40 CF 00 00 00 00 98 00");
  EXPECT_EQ(requests[2].data.size(), 152u);

  WinUsb_Free(interface_);
  interface_ = nullptr;
  CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  EXPECT_THAT(bus_->Events(devnum), ElementsAre("claim 0", "release 0"));
}

TEST_F(LibusbHost, AssociatedInterfacesAreTheFollowingOnes) {
  unsigned devnum = 0;
  Plug(1, {.interfaces = 2}, {}, &devnum);
  StartHost();
  WINUSB_INTERFACE_HANDLE first = Start(PathAt(1));
  WINUSB_INTERFACE_HANDLE associated = nullptr;
  ASSERT_TRUE(WinUsb_GetAssociatedInterface(first, 0, &associated)) << GetLastError();
  ULONG timeout = 5000;
  EXPECT_TRUE(WinUsb_SetPipePolicy(associated, 0x82, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout));
  WINUSB_INTERFACE_HANDLE none = nullptr;
  EXPECT_FALSE(WinUsb_GetAssociatedInterface(first, 1, &none));
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_ITEMS);
  EXPECT_TRUE(WinUsb_AbortPipe(first, 0x81));
  EXPECT_TRUE(WinUsb_Free(associated));
  EXPECT_THAT(bus_->Events(devnum), ElementsAre("claim 0", "claim 1", "release 1"));
}

// A device whose interface a kernel driver holds (the wrong device named in VEXOR_USB_IDS, say) is
// that driver's: it is not listed, never opened nor sent anything, and keeps its driver; standard
// output says once where it is and which driver holds it, so that the user knows why it is missing.
TEST_F(LibusbHost, DeviceHeldByAKernelDriverIsLeftOutUntouchedAndSaidOnce) {
  unsigned first = 0;
  unsigned associated = 0;
  auto& firstChip = Plug(1, {}, {{0, "usbhid"}}, &first);
  auto& associatedChip = Plug(2, {.interfaces = 2}, {{1, "usb-storage"}}, &associated);
  Plug(3);
  StartHost();
  std::string console;
  {
    vxtest::StdoutCapture out;
    EXPECT_THAT(ListPaths(), ElementsAre(PathAt(3)));
    EXPECT_THAT(ListPaths(), ElementsAre(PathAt(3)));
    console = out.Text();
  }
  EXPECT_EQ(console,
            "USB device 1-1 (VID_2B1E&PID_7E32) is not listed: the kernel driver usbhid holds its interface 1-1:1.0\n"
            "USB device 1-2 (VID_2B1E&PID_7E32) is not listed: the kernel driver usb-storage holds its interface "
            "1-2:1.1\n");
  EXPECT_EQ(Open(PathAt(1)), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  for (const unsigned devnum : {first, associated}) {
    EXPECT_EQ(bus_->Opens(devnum), 0u);
    EXPECT_THAT(bus_->Events(devnum), ElementsAre());
  }
  EXPECT_TRUE(firstChip.Requests().empty());
  EXPECT_TRUE(associatedChip.Requests().empty());
  EXPECT_EQ(bus_->KernelDriver(first, 0), "usbhid");
  EXPECT_EQ(bus_->KernelDriver(associated, 1), "usb-storage");
}

// How each failure on the bus comes back from WinUsb_ControlTransfer, through real libusb.
struct FaultCase {
  const char* name;
  BusFault fault;
  BOOL result;
  DWORD error;        // the last error when the call fails
  ULONG transferred;  // bytes reported
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class LibusbHostFaults : public LibusbHost, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LibusbHostFaults, BecomeWindowsErrors) {
  const FaultCase& c = GetParam();
  auto& chip = Plug(1);
  StartHost();
  WINUSB_INTERFACE_HANDLE handle = Start(PathAt(1));
  // A short control time-out, so that the time-out case ends soon (0 would mean none).
  ULONG timeout = 100;
  ASSERT_TRUE(WinUsb_SetPipePolicy(handle, 0, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout));
  chip.FailNext(0xC0, 0xCF, c.fault);
  UCHAR record[152] = {};
  ULONG transferred = 99;
  SetLastError(0);
  EXPECT_EQ(WinUsb_ControlTransfer(handle, kConfigurationGet, record, sizeof record, &transferred, nullptr), c.result);
  if (!c.result) {
    EXPECT_EQ(GetLastError(), c.error);
  }
  EXPECT_EQ(transferred, c.transferred);
  // The request reached the bus either way.
  ASSERT_EQ(chip.Requests().size(), 1u);
  EXPECT_EQ(chip.Requests()[0].SetupHex(), "C0 CF 01 00 00 00 98 00");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LibusbHostFaults,
    ::testing::Values(FaultCase{"Timeout", BusFault::Timeout(), FALSE, ERROR_SEM_TIMEOUT, 0},
                      FaultCase{"Stall", BusFault::Stall(), FALSE, ERROR_GEN_FAILURE, 0},
                      FaultCase{"Unplug", BusFault::Unplug(), FALSE, ERROR_DEVICE_NOT_CONNECTED, 0},
                      FaultCase{"Short", BusFault::Short(100), TRUE, ERROR_SUCCESS, 100}),
    [](const auto& info) { return std::string(info.param.name); });

// A chip that does not answer holds each request for its time-out. When the run ends, a read in
// flight is cancelled at once, so that it cannot hold the close for its 5 s; a write in flight is
// left to its own end (here its time-out), so that it is never cut off halfway.
TEST_F(LibusbHost, WhenTheRunEndsAReadInFlightIsCancelledAndAWriteIsLeftToItsEnd) {
  struct Case {
    const char* name;
    WINUSB_SETUP_PACKET setup;
    ULONG timeoutMs;  // the control pipe's
    DWORD error;
  };
  const Case cases[] = {
      {"a read", kConfigurationGet, 5000, ERROR_OPERATION_ABORTED},  // a time-out would give ERROR_SEM_TIMEOUT
      {"a write", kConfigurationSet, 100, ERROR_SEM_TIMEOUT},
  };
  auto& chip = Plug(1);
  StartHost();
  WINUSB_INTERFACE_HANDLE handle = Start(PathAt(1));
  std::size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ULONG timeout = c.timeoutMs;
    ASSERT_TRUE(WinUsb_SetPipePolicy(handle, 0, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout));
    chip.FailNext(c.setup.RequestType, c.setup.Request, BusFault::Timeout());
    UCHAR record[152] = {};
    BOOL result = TRUE;
    DWORD error = ERROR_SUCCESS;
    std::thread sender([&] {
      result = WinUsb_ControlTransfer(handle, c.setup, record, sizeof record, nullptr, nullptr);
      error = GetLastError();
    });
    chip.WaitForRequests(++sent);
    vxplat::EndRun();
    sender.join();
    vxplat::StartRun();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(LibusbHost, UnpluggedChipFailsEveryLaterRequest) {
  auto& chip = Plug(1);
  StartHost();
  WINUSB_INTERFACE_HANDLE handle = Start(PathAt(1));
  chip.FailNext(0xC0, 0xF1, BusFault::Unplug());
  UCHAR version[4] = {};
  constexpr WINUSB_SETUP_PACKET kFirmwareVersion{0xC0, 0xF1, 0, 0, 4};
  EXPECT_FALSE(WinUsb_ControlTransfer(handle, kFirmwareVersion, version, sizeof version, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  UCHAR record[152] = {};
  EXPECT_FALSE(WinUsb_ControlTransfer(handle, kConfigurationGet, record, sizeof record, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
  WINUSB_INTERFACE_HANDLE second = nullptr;
  EXPECT_FALSE(WinUsb_GetAssociatedInterface(handle, 0, &second));
  EXPECT_EQ(GetLastError(), ERROR_DEVICE_NOT_CONNECTED);
}

TEST_F(LibusbHost, ClaimRefusedWhileAnotherProgramHoldsTheInterface) {
  unsigned devnum = 0;
  Plug(1, {}, {}, &devnum);
  bus_->HoldInterface(devnum, 0);
  StartHost();
  file_ = Open(PathAt(1));
  ASSERT_NE(file_, INVALID_HANDLE_VALUE);
  WINUSB_INTERFACE_HANDLE handle = nullptr;
  EXPECT_FALSE(WinUsb_Initialize(file_, &handle));
  EXPECT_EQ(GetLastError(), ERROR_BUSY);
}

TEST_F(LibusbHost, DeviceTheUserMayNotOpenIsListedButNotOpened) {
  unsigned devnum = 0;
  Plug(1, {}, {}, &devnum);
  bus_->DenyAccess(devnum);
  StartHost();
  EXPECT_THAT(ListPaths(), ElementsAre(PathAt(1)));
  EXPECT_EQ(Open(PathAt(1)), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // A path that is not present is no file.
  EXPECT_EQ(Open(PathAt(2)), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
