/*
 * Tests how VX_RefreshDeviceList rebuilds the library's device list and how VX_GetDeviceList hands
 * it out, using a simulated host whose chips can be plugged and unplugged. ListedPaths and
 * ListedHandles read the global DeviceList through the fixture's Entry, so a test can compare the
 * whole list at once. The tests follow an open handle across refreshes and check what is released
 * when its device disappears. They also show that a failed rebuild keeps the old list, and that
 * handed-out copies carry no handle. Held snapshots of handle and heap counts show that nothing
 * leaks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/library/library_fixture.h"

namespace {

using vxusb::Failure;
using vxusb::Step;

using DeviceListTest = LibraryTest;

std::vector<std::u16string> ListedPaths() {
  std::vector<std::u16string> paths;
  // Only the first Count entries are read; slots past Count are not part of the list.
  for (ULONG i = 0; i < DeviceList.Count; ++i) paths.emplace_back(Entry(i).DevicePath);
  return paths;
}

std::vector<VX_HANDLE> ListedHandles() {
  std::vector<VX_HANDLE> handles;
  for (ULONG i = 0; i < DeviceList.Count; ++i) handles.push_back(Entry(i).vxHandle);
  return handles;
}

TEST_F(DeviceListTest, ARefreshCarriesAHandleToTheSameDevicePathWhereverItStands) {
  auto& a = host_.AddChip();
  auto& b = host_.AddChip();
  auto& c = host_.AddChip();
  a.Unplug();
  b.Unplug();
  VX_HANDLE handle = nullptr;
  // With a and b unplugged, the list built by the open holds c alone, so the handle sits in entry
  // 0.
  ASSERT_EQ(VX_Open(&handle), VX_OK);  // builds the list: c alone
  EXPECT_EQ(ListedHandles(), std::vector<VX_HANDLE>{handle});

  a.Plug();
  b.Plug();
  // Once a and b return, the scan puts c last. The handle moves to entry 2 because it follows c's
  // device path, not the entry index.
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  EXPECT_EQ(ListedPaths(), (std::vector{a.InterfacePath(), b.InterfacePath(), c.InterfacePath()}));
  EXPECT_EQ(ListedHandles(), (std::vector<VX_HANDLE>{VX_NO_HANDLE, VX_NO_HANDLE, handle}));

  // Entry 2 holds the handle and its device stands at place 0 of the new scan: nothing is closed.
  a.Unplug();
  b.Unplug();
  // c now scans at place 0 and the handle follows it there. c's open file count staying at 1 shows
  // its file was neither closed nor reopened.
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  EXPECT_EQ(ListedHandles(), std::vector<VX_HANDLE>{handle});
  EXPECT_EQ(c.OpenFiles(), 1);
  ULONG version = 0;
  // The moved handle still reaches the chip.
  EXPECT_EQ(VX_GetFirmwareVersion(handle, &version), VX_OK);

  // Close clears the mark in whichever entry holds the handle now.
  EXPECT_EQ(VX_Close(handle), VX_OK);
  EXPECT_EQ(ListedHandles(), std::vector<VX_HANDLE>{VX_NO_HANDLE});
}

// The refresh gives back what a gone device held, but the block behind the handle stays with its
// holder: requests on it fail without touching the bus, and the holder's VX_Close frees it once.
TEST_F(DeviceListTest, ARefreshReleasesAGoneDeviceAndLeavesItsHandleToTheHolder) {
  auto& goes = host_.AddChip();
  auto& stays = host_.AddChip();
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  // Taken after the list exists, so contextBlocks counts only the heap blocks the open adds.
  const Held withList;
  VX_HANDLE handle = nullptr;
  ASSERT_EQ(VX_Open(&handle), VX_OK);
  const std::size_t contextBlocks = Held{}.heapBlocks - withList.heapBlocks;
  EXPECT_EQ(goes.OpenFiles(), 1);

  goes.Unplug();
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  EXPECT_EQ(ListedPaths(), std::vector{stays.InterfacePath()});
  EXPECT_EQ(ListedHandles(), std::vector<VX_HANDLE>{VX_NO_HANDLE});
  // The refresh closes the gone chip's file and releases its interfaces, bringing handle and
  // WinUSB counts back to the list's level. The heap keeps exactly the context blocks, since the
  // holder still owns them.
  EXPECT_EQ(goes.OpenFiles(), 0);
  EXPECT_EQ(goes.ClaimedInterfaces(), 0);
  const Held released;
  EXPECT_EQ(released.handles, withList.handles);
  EXPECT_EQ(released.winUsbHandles, withList.winUsbHandles);
  EXPECT_EQ(released.heapBlocks, withList.heapBlocks + contextBlocks) << "the holder's block is not freed";

  // The chip comes back: it opens with a handle of its own while the old one stays dead.
  goes.Plug();
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  ASSERT_EQ(ListedPaths(), (std::vector{goes.InterfacePath(), stays.InterfacePath()}));
  VX_HANDLE again = nullptr;
  // The replugged chip opens into a new context, and the old handle is not revived.
  ASSERT_EQ(VX_Open(&again), VX_OK);
  EXPECT_NE(again, handle);
  // Records are cleared so that any request reaching either chip from here on shows up.
  goes.ClearRecords();
  stays.ClearRecords();

  ULONG version = 0;
  // Taken from the chip's own configuration, so a refusal of the set request comes from the handle
  // alone.
  VX_CHIP_CONFIGURATION configuration = ToConfiguration(goes.ConfigurationInForce());
  UCHAR word[4] = {};
  const struct {
    const char* name;
    std::function<VX_STATUS()> request;
  } requests[] = {
      {"firmware version", [&] { return VX_GetFirmwareVersion(handle, &version); }},
      {"configuration get", [&] { return VX_GetChipConfiguration(handle, &configuration); }},
      {"configuration set", [&] { return VX_SetChipConfiguration(handle, &configuration); }},
      {"erase", [&] { return VX_SetChipConfiguration(handle, nullptr); }},
      {"register", [&] { return AccessChipRegister(handle, 0x00018000, word, sizeof word, true); }},
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(r.name);
    // All five requests fail the same way on the dead handle.
    EXPECT_EQ(r.request(), VX_DEVICE_NOT_CONNECTED);
  }
  EXPECT_TRUE(goes.Requests().empty()) << "nothing reaches the chip through the old handle";
  EXPECT_TRUE(stays.Requests().empty());
  EXPECT_EQ(VX_GetFirmwareVersion(again, &version), VX_OK);
  EXPECT_EQ(ListedHandles(), (std::vector<VX_HANDLE>{again, VX_NO_HANDLE}));

  // Closing the dead handle frees its block but leaves entry 0 marked, because that mark now
  // belongs to again.
  EXPECT_EQ(VX_Close(handle), VX_OK);
  EXPECT_EQ(ListedHandles(), (std::vector<VX_HANDLE>{again, VX_NO_HANDLE})) << "the old handle marks nothing";
  EXPECT_EQ(goes.OpenFiles(), 1);
  EXPECT_EQ(VX_Close(again), VX_OK);
  EXPECT_EQ(goes.OpenFiles(), 0);
  EXPECT_EQ(goes.ClaimedInterfaces(), 0);
  // Each context was freed exactly once, so the counts match the snapshot taken before the first
  // open.
  EXPECT_EQ(Held{}, withList) << "both blocks went back once";
}

TEST_F(DeviceListTest, AFailedRebuildLeavesTheListInForceUntouched) {
  host_.AddChip();
  host_.AddChip();
  VX_HANDLE handle = nullptr;
  ASSERT_EQ(VX_Open(&handle), VX_OK);
  // The pointer and the bytes of all VX_MAX_DEVICES slots are kept, to show that a failed rebuild
  // neither swaps nor writes the array.
  const VX_DEVICE_ENTRY* entries = DeviceList.Entries;
  std::vector<UCHAR> before(reinterpret_cast<const UCHAR*>(entries),
                            reinterpret_cast<const UCHAR*>(entries + VX_MAX_DEVICES));
  // A third chip means any successful rebuild would visibly change the list.
  host_.AddChip();

  const struct {
    const char* name;
    std::function<void()> arm;
    HRESULT result;
  } cases[] = {
      {"listing", [&] { host_.FailListing(CR_ACCESS_DENIED); }, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
      {"fresh array", [] { vxplat::FailHeapAllocation(1); }, E_OUTOFMEMORY},
  };
  // Each case arms one failure. The first is the device listing refused by the configuration
  // manager, whose code comes back as its Win32 HRESULT. The second is the first heap allocation
  // of the refresh, the fresh array. Count, the array and the heap counts must all stay as they
  // were.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Held held;
    c.arm();
    EXPECT_EQ(VX_RefreshDeviceList(), c.result);
    EXPECT_EQ(VX_GetDeviceCount(), 2u);
    EXPECT_EQ(DeviceList.Entries, entries);
    EXPECT_EQ(std::memcmp(before.data(), entries, before.size()), 0);
    EXPECT_EQ(Held{}, held);
  }
  // The open's mark in entry 0 survived both failed rebuilds.
  EXPECT_EQ(ListedHandles(), (std::vector<VX_HANDLE>{handle, VX_NO_HANDLE}));
  EXPECT_EQ(VX_Close(handle), VX_OK);
}

TEST_F(DeviceListTest, TheListHandedOutCopiesTheEntriesButNoHandle) {
  host_.AddChip({.family = vxchip::Family::Vexor16, .bcdUSB = 0x0210});
  // The 40-character product and 18-character serial are longer than the entry fields, so they
  // show the cut.
  host_.AddChip(ChipWithStrings(u"M", u"A product description of 40 chars, ok!", u"SERIAL1234567890XY"));
  std::vector<VX_DEVICE_INFO> nodes(3);
  // Filled with 0x5A so that any written byte shows. Before any list exists, VX_GetDeviceList
  // writes nothing.
  std::memset(nodes.data(), 0x5A, nodes.size() * sizeof(VX_DEVICE_INFO));
  const std::vector<VX_DEVICE_INFO> untouched = nodes;
  VX_GetDeviceList(nodes.data());  // no list yet: nothing written
  EXPECT_EQ(std::memcmp(nodes.data(), untouched.data(), nodes.size() * sizeof(VX_DEVICE_INFO)), 0);

  VX_HANDLE handle = nullptr;
  // This open builds the list.
  ASSERT_EQ(VX_Open(&handle), VX_OK);
  ASSERT_EQ(VX_GetDeviceCount(), 2u);
  VX_GetDeviceList(nodes.data());
  for (ULONG i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes[i].Flags, Entry(i).Flags);
    EXPECT_EQ(nodes[i].Type, Entry(i).Type);
    EXPECT_EQ(nodes[i].ID, Entry(i).ID);
    EXPECT_EQ(nodes[i].ListIndex, i);
    EXPECT_STREQ(nodes[i].SerialNumber, Entry(i).SerialNumber);
    EXPECT_STREQ(nodes[i].Description, Entry(i).Description);
    // Copies carry VX_NO_HANDLE even where the entry itself holds the open handle, as the next
    // check confirms.
    EXPECT_EQ(nodes[i].vxHandle, VX_NO_HANDLE);
  }
  EXPECT_EQ(Entry(0).vxHandle, handle);
  // ID packs VID in the high half and PID in the low: 0x2B1E << 16 | 0x7E16 = 0x2B1E7E16.
  EXPECT_EQ(nodes[0].ID, 0x2B1E7E16u);
  EXPECT_EQ(nodes[0].Flags, VX_FLAGS_USB2);
  EXPECT_EQ(nodes[0].Type, VX_TYPE_VEXOR16);
  // Description keeps its first 31 characters and SerialNumber its first 15.
  EXPECT_STREQ(nodes[1].Description, "A product description of 40 cha");
  EXPECT_STREQ(nodes[1].SerialNumber, "SERIAL123456789");
  EXPECT_EQ(std::memcmp(&nodes[2], &untouched[2], sizeof(VX_DEVICE_INFO)), 0) << "only Count nodes are written";
  // A null array must not stop the test before the close.
  VX_GetDeviceList(nullptr);
  EXPECT_EQ(VX_Close(handle), VX_OK);
}

}  // namespace
