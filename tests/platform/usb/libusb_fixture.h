// Chips on a umockdev bus, reached through the libusb host installed as the host in force for
// one test. The suite runs under umockdev-wrapper (CTest does so); outside it every test fails.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb/cfgmgr32.h"
#include "platform/usb/device_file.h"
#include "platform/usb/host_choice.h"
#include "platform/usb/libusb_host.h"
#include "platform/usb/winusb.h"
#include "platform/win32/handles.h"
#include "platform/win32/last_error.h"
#include "tests/platform/usb/umockdev_chip.h"

class LibusbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(vxtest::UmockdevBus::Preloaded()) << "run this suite under umockdev-wrapper (ctest does)";
    bus_.emplace();
  }

  void TearDown() override {
    EXPECT_EQ(vxplat::OpenHandleCount(), handlesAtStart_) << "device files left open";
    EXPECT_EQ(vxusb::OpenWinUsbHandleCount(), winUsbAtStart_) << "WinUSB handles left open";
    if (bus_) {
      EXPECT_EQ(bus_->UrbsInFlight(), 0u) << "transfers left on the bus";
    }
    scoped_.reset();
    host_.reset();
  }

  // Plugs a chip into a port of bus 1, with these kernel drivers bound to its interfaces; `devnum`
  // gets its device number.
  vxtest::UmockdevChip& Plug(unsigned port, const vxtest::UmockdevChipSpec& spec = {},
                             std::map<unsigned, std::string> kernelDrivers = {}, unsigned* devnum = nullptr) {
    auto& chip = *chips_.emplace_back(std::make_unique<vxtest::UmockdevChip>(spec));
    const unsigned number = bus_->AddDevice(chip.Device(port, std::move(kernelDrivers)), chip);
    if (devnum) *devnum = number;
    return chip;
  }

  // The libusb host over the bus, installed as the host in force.
  void StartHost(std::vector<vxusb::UsbId> ids = vxusb::FamilyUsbIds()) {
    std::string warning;
    scoped_.reset();
    host_ = vxusb::MakeLibusbHost(std::move(ids), warning);
    ASSERT_EQ(warning, "");
    scoped_.emplace(*host_);
  }

  static std::u16string PathAt(unsigned port, const char16_t* ids = u"VID_2B1E&PID_7E32") {
    return std::u16string(u"\\\\?\\USB#") + ids + u"#1-" + std::u16string(1, static_cast<char16_t>(u'0' + port)) +
           u"#{2afdd907-dfa5-4d07-ba68-fc608637f28a}";
  }

  // The interface paths of the class, in the order listed.
  static std::vector<std::u16string> ListPaths() {
    GUID cls = vxusb::kPyreneInterfaceClass;
    ULONG length = 0;
    EXPECT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &cls, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT),
              CR_SUCCESS);
    std::u16string list(length, u'\0');
    EXPECT_EQ(CM_Get_Device_Interface_ListW(&cls, nullptr, list.data(), length, 0), CR_SUCCESS);
    std::vector<std::u16string> paths;
    for (const char16_t* p = list.c_str(); *p; p += paths.back().size() + 1) paths.emplace_back(p);
    return paths;
  }

  static HANDLE Open(const std::u16string& path) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  }

  std::deque<std::unique_ptr<vxtest::UmockdevChip>> chips_;  // outlive the bus that calls them
  std::optional<vxtest::UmockdevBus> bus_;
  std::unique_ptr<vxusb::DeviceHost> host_;
  std::optional<vxusb::ScopedHost> scoped_;

 private:
  std::size_t handlesAtStart_ = vxplat::OpenHandleCount();
  std::size_t winUsbAtStart_ = vxusb::OpenWinUsbHandleCount();
};
