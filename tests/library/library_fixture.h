// A simulated bus installed as the host in force for one library test, with the checks that every
// test ends with nothing of the library's left behind: heap blocks, device files and WinUSB handles.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "library/pyrene.h"
#include "platform/usb/chip/chip_record.h"
#include "platform/usb/device_file.h"
#include "platform/usb/simulated_host.h"
#include "platform/win32/handles.h"
#include "platform/win32/heap.h"

class LibraryTest : public ::testing::Test {
 protected:
  ~LibraryTest() override {
    vxplat::FailHeapAllocation(0);
    EXPECT_EQ(vxplat::LiveHeapBlocks(), heapAtStart_) << "heap blocks left";
    EXPECT_EQ(vxplat::OpenHandleCount(), handlesAtStart_) << "device files left open";
    EXPECT_EQ(vxusb::OpenWinUsbHandleCount(), winUsbAtStart_) << "WinUSB handles left open";
  }

  // Asserts that the process holds nothing more than at the start of the test.
  void ExpectNothingHeld() const {
    EXPECT_EQ(vxplat::LiveHeapBlocks(), heapAtStart_);
    EXPECT_EQ(vxplat::OpenHandleCount(), handlesAtStart_);
    EXPECT_EQ(vxusb::OpenWinUsbHandleCount(), winUsbAtStart_);
  }

  vxusb::SimulatedHost host_;
  vxusb::ScopedHost scoped_{host_};

 private:
  std::size_t heapAtStart_ = vxplat::LiveHeapBlocks();
  std::size_t handlesAtStart_ = vxplat::OpenHandleCount();
  std::size_t winUsbAtStart_ = vxusb::OpenWinUsbHandleCount();
};

inline VX_CHIP_CONFIGURATION ToConfiguration(const vxchip::Record& record) {
  VX_CHIP_CONFIGURATION configuration;
  std::memcpy(&configuration, record.data(), sizeof configuration);
  return configuration;
}

inline std::vector<UCHAR> BytesOf(const VX_CHIP_CONFIGURATION& configuration) {
  const auto* bytes = reinterpret_cast<const UCHAR*>(&configuration);
  return {bytes, bytes + sizeof configuration};
}

inline std::vector<UCHAR> BytesOf(const vxchip::Record& record) { return {record.begin(), record.end()}; }
