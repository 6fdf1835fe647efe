// A simulated bus installed as the host in force for one library test, an unbuilt device list at
// its start, and the checks that the test ends with nothing of the library's left behind: heap
// blocks, device files and WinUSB handles.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "library/device_list_internal.h"
#include "library/pyrene.h"
#include "platform/usb/chip/chip_record.h"
#include "platform/usb/device_file.h"
#include "platform/usb/simulated_host.h"
#include "platform/win32/handles.h"
#include "platform/win32/heap.h"

// What the process holds of the platform's resources at one moment.
struct Held {
  std::size_t heapBlocks = vxplat::LiveHeapBlocks();
  std::size_t handles = vxplat::OpenHandleCount();
  std::size_t winUsbHandles = vxusb::OpenWinUsbHandleCount();

  friend bool operator==(const Held&, const Held&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Held& held) {
    return out << held.heapBlocks << " heap blocks, " << held.handles << " handles, " << held.winUsbHandles
               << " WinUSB handles";
  }
};

// Makes the device list unbuilt before anything else of a test is set up.
struct UnbuiltDeviceList {
  UnbuiltDeviceList() { ResetDeviceListForTests(); }
};

class LibraryTest : private UnbuiltDeviceList, public ::testing::Test {
 protected:
  ~LibraryTest() override {
    vxplat::FailHeapAllocation(0);
    ResetDeviceListForTests();
    EXPECT_EQ(Held{}, atStart_) << "left behind by the test";
  }

  vxusb::SimulatedHost host_;
  vxusb::ScopedHost scoped_{host_};

 private:
  Held atStart_;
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

// The entries of the device list in force.
inline const VX_DEVICE_ENTRY& Entry(ULONG index) { return DeviceList.Entries[index]; }

// A chip whose factory record carries these strings (and the given channel layout).
inline vxusb::ChipSpec ChipWithStrings(std::u16string_view manufacturer, std::u16string_view product,
                                       std::u16string_view serial) {
  vxchip::Record record = vxchip::MakeFactoryRecord(vxusb::kMakerVendorId, vxusb::kVexor32ProductId, u"1");
  EXPECT_TRUE(vxchip::PutStringDescriptors(record, manufacturer, product, serial));
  return {.factoryConfiguration = record};
}

inline vxusb::ChipSpec ChipWithChannels(UCHAR channelConfig, UCHAR interfaces = 2) {
  vxchip::Record record = vxchip::MakeFactoryRecord(vxusb::kMakerVendorId, vxusb::kVexor32ProductId, u"1");
  record[vxchip::field::kChannelConfig] = channelConfig;
  return {.interfaces = interfaces, .factoryConfiguration = record};
}
