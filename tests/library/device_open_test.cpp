/*
 * Tests VX_Open and VX_Close against simulated chips. It covers the exact control requests an open
 * sends, the pipe time-outs set from the chip's channel layout, and how many associated interfaces
 * are claimed. It also covers the write of bit 21 in the control register, and checks that every
 * failed open returns a status and gives back all it took. Each test adds chips to host_, lets a
 * refresh or the open build the list, opens a handle, and inspects the context behind it and the
 * chip's records. It then closes the handle and compares Held snapshots so that no handle or heap
 * block is left over.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/usb/chip/chip_descriptors.h"
#include "platform/win32/threads.h"
#include "tests/library/library_fixture.h"

namespace {

using vxusb::Failure;
using vxusb::PipePolicyCall;
using vxusb::Step;

// Register 0x00018000 splits into wValue 0x0001 and wIndex 0x8000 in the register requests; the
// open sets bit 21 in it.
constexpr ULONG kControlRegister = 0x00018000;
constexpr ULONG kBit21 = 0x00200000;

using DeviceOpen = LibraryTest;

TEST_F(DeviceOpen, OpensTheFirstDeviceAndCloseReleasesEverything) {
  // The control register starts at 5, so the write after the open must carry 0x00200005.
  auto& first = host_.AddChip({.registers = {{kControlRegister, 0x00000005}}});
  auto& second = host_.AddChip();
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  const Held withList;
  // Records are cleared so that Requests holds the open's traffic alone, not the refresh's probe.
  first.ClearRecords();

  VX_HANDLE handle = nullptr;
  ASSERT_EQ(VX_Open(&handle), VX_OK);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(Entry(0).vxHandle, handle);
  EXPECT_EQ(Entry(1).vxHandle, VX_NO_HANDLE);
  EXPECT_EQ(second.OpenFiles(), 0);

  // The requests of the open, in order.
  const auto descriptor = vxchip::ConfigurationDescriptor(first.ConfigurationInForce(), {0x0300, 2});
  const auto requests = first.Requests();
  // A 10-byte header read gives the total length, then the whole descriptor is read. Request 0xCF
  // fetches the 152-byte record, and the register requests read the control register and then
  // write it back.
  const std::vector<std::array<UCHAR, 8>> expected{
      vxusb::SetupBytes(0x80, 0x06, 0x0200, 0, 10),  // configuration descriptor header
      vxusb::SetupBytes(0x80, 0x06, 0x0200, 0, static_cast<USHORT>(descriptor.size())),  // and all of it
      vxusb::SetupBytes(0xC0, 0xCF, 0x0001, 0, 152),     // the record
      vxusb::SetupBytes(0xC0, 0x03, 0x0001, 0x8000, 4),  // control register read
      vxusb::SetupBytes(0x40, 0x03, 0x0001, 0x8000, 4),  // and write with bit 21
  };
  ASSERT_EQ(requests.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(requests[i].setup, expected[i]) << i;
  EXPECT_EQ(requests[1].data, descriptor);
  // Little-endian 0x00200005: the value 5 that was read, ORed with bit 21.
  EXPECT_EQ(requests[4].data, (std::vector<UCHAR>{0x05, 0x00, 0x20, 0x00}));
  EXPECT_EQ(first.Register(kControlRegister), 0x00000005 | kBit21);

  // Four channels: eight time-outs of 5000 ms through the first associated interface.
  std::vector<PipePolicyCall> timeouts;
  // Out pipes 0x02 to 0x05 and in pipes 0x82 to 0x85 each get 5000 ms on interface 1, the first
  // associated one.
  for (UCHAR pipe : {0x02, 0x03, 0x04, 0x05, 0x82, 0x83, 0x84, 0x85}) timeouts.push_back({1, pipe, 5000});
  EXPECT_EQ(first.PipePolicies(), timeouts);

  const VX_DEVICE_CONTEXT& context = *handle;
  EXPECT_EQ(context.IsOpen, 1u);
  EXPECT_NE(context.InterfaceHandle, nullptr);
  EXPECT_NE(context.AssociatedInterfaces[0], nullptr);
  EXPECT_EQ(context.AssociatedInterfaces[1], nullptr);
  // The open prepares notification pipe 0x81 and its 12-byte buffer, but no reader thread is
  // running yet.
  EXPECT_EQ(context.NotifyPipe, 0x81);
  EXPECT_EQ(context.NotifyBufferLength, 12u);
  EXPECT_NE(context.NotifyBuffer, nullptr);
  EXPECT_EQ(context.NotifyRunning, 0u);
  EXPECT_EQ(context.NotifyThread, nullptr);
  EXPECT_EQ(BytesOf(context.Configuration), BytesOf(first.ConfigurationAnswer()));
  EXPECT_EQ(std::vector<UCHAR>(context.ConfigDescriptor, context.ConfigDescriptor + descriptor.size()), descriptor);
  // The main interface plus the one associated interface in use.
  EXPECT_EQ(first.ClaimedInterfaces(), 2);

  USHORT vid = 0;
  USHORT pid = 0;
  EXPECT_EQ(VX_GetVIDPID(handle, &vid, &pid), VX_OK);
  EXPECT_EQ(vid, 0x2B1E);
  EXPECT_EQ(pid, 0x7E32);
  // A null out pointer and VX_NO_HANDLE are refused with different statuses.
  EXPECT_EQ(VX_GetVIDPID(handle, nullptr, &pid), VX_INVALID_PARAMETER);
  EXPECT_EQ(VX_GetVIDPID(VX_NO_HANDLE, &vid, &pid), VX_INVALID_HANDLE);

  // A second open while the first is held takes entry 0 again.
  VX_HANDLE again = nullptr;
  // A second open of entry 0 opens another file on the same chip, and each handle closes on its
  // own.
  ASSERT_EQ(VX_Open(&again), VX_OK);
  EXPECT_EQ(first.OpenFiles(), 2);
  EXPECT_EQ(VX_Close(again), VX_OK);

  EXPECT_EQ(VX_Close(handle), VX_OK);
  EXPECT_EQ(Entry(0).vxHandle, VX_NO_HANDLE);
  EXPECT_EQ(first.OpenFiles(), 0);
  EXPECT_EQ(first.ClaimedInterfaces(), 0);
  EXPECT_EQ(Held{}, withList);
  EXPECT_EQ(first.Register(kControlRegister), 0x00000005 | kBit21) << "close leaves the bit";
}

TEST_F(DeviceOpen, OpenBeforeAnyRefreshBuildsTheList) {
  // The handle starts non-null so the test can see the failed open write nullptr.
  VX_HANDLE handle = reinterpret_cast<VX_HANDLE>(0x1234);
  EXPECT_EQ(VX_Open(&handle), VX_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(handle, nullptr);
  // The failed open still built an empty list and marked it ready.
  EXPECT_EQ(DeviceList.Ready, 1u);
  EXPECT_EQ(VX_GetDeviceCount(), 0u);

  // A built list is not refreshed by the open: the chip plugged in since is not seen.
  host_.AddChip();
  // The list is already ready, so the open does not rescan and misses the new chip until the
  // refresh.
  EXPECT_EQ(VX_Open(&handle), VX_DEVICE_NOT_CONNECTED);
  EXPECT_EQ(VX_RefreshDeviceList(), S_OK);
  ASSERT_EQ(VX_Open(&handle), VX_OK);
  EXPECT_EQ(VX_Close(handle), VX_OK);
}

TEST_F(DeviceOpen, PipeTimeOutsFollowTheChannelLayout) {
  const struct {
    UCHAR channelConfig;
    std::vector<UCHAR> pipes;
  } cases[] = {
      {0, {0x02, 0x03, 0x04, 0x05, 0x82, 0x83, 0x84, 0x85}},
      {1, {0x02, 0x03, 0x82, 0x83}},
      {2, {0x02, 0x82}},
      {3, {0x02}},
      {4, {0x82}},
      {5, {}},
      {7, {}},
  };
  // channelConfig 0 gives four channels both ways, 1 gives two and 2 gives one. 3 keeps only out
  // pipe 0x02 and 4 only in pipe 0x82, while 5 and 7 set no pipe. host_.Reset gives each case a
  // fresh chip.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.channelConfig));
    host_.Reset();
    auto& chip = host_.AddChip(ChipWithChannels(c.channelConfig));
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    VX_HANDLE handle = nullptr;
    ASSERT_EQ(VX_Open(&handle), VX_OK);
    std::vector<PipePolicyCall> expected;
    for (UCHAR pipe : c.pipes) expected.push_back({1, pipe, 5000});
    EXPECT_EQ(chip.PipePolicies(), expected);
    EXPECT_EQ(VX_Close(handle), VX_OK);
  }
}

TEST_F(DeviceOpen, AssociatedInterfacesFillAtMostFourSlots) {
  const struct {
    UCHAR interfaces;
    UCHAR channelConfig;
    int taken;
  } cases[] = {
      {1, 7, 0},  // one interface: no associated one, and no pipe asks for one
      {3, 0, 2},
      {5, 0, 4},
      {7, 0, 4},  // more than the context holds: the first four, and the open goes on
  };
  // Slots fill up to four; the seven-interface case takes four and still opens. ClaimedInterfaces
  // also counts the main interface, hence 1 + taken.
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.interfaces));
    host_.Reset();
    auto& chip = host_.AddChip(ChipWithChannels(c.channelConfig, c.interfaces));
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    VX_HANDLE handle = nullptr;
    ASSERT_EQ(VX_Open(&handle), VX_OK);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(handle->AssociatedInterfaces[slot] != nullptr, slot < c.taken) << slot;
    EXPECT_EQ(chip.ClaimedInterfaces(), 1 + c.taken);
    EXPECT_EQ(VX_Close(handle), VX_OK);
    EXPECT_EQ(chip.ClaimedInterfaces(), 0);
  }
}

TEST_F(DeviceOpen, TheControlBitIsWrittenOnlyWhenClearAndNeverAfterAFailedRead) {
  const struct {
    const char* name;
    ULONG before;
    bool readFails;
    ULONG after;
    std::size_t registerRequests;
  } cases[] = {
      {"clear", 0x00000001, false, 0x00200001, 2},
      {"already set", 0x00200001, false, 0x00200001, 1},
      {"read fails", 0x00000001, true, 0x00000001, 1},
  };
  // Bit clear: a read then a write, two requests. Bit already set: the read alone. Read failed: no
  // write, so the register keeps its value.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    auto& chip = host_.AddChip({.registers = {{kControlRegister, c.before}}});
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    chip.ClearRecords();
    if (c.readFails) chip.FailNext(Step::RegisterRead, Failure::Timeout());
    VX_HANDLE handle = nullptr;
    ASSERT_EQ(VX_Open(&handle), VX_OK);
    std::size_t registerRequests = 0;
    // Counts transfers whose bRequest byte is 0x03, which covers both the register read and the
    // register write.
    for (const auto& request : chip.Transfers()) registerRequests += request.setup[1] == 0x03;
    EXPECT_EQ(registerRequests, c.registerRequests);
    EXPECT_EQ(chip.Register(kControlRegister), c.after);
    EXPECT_EQ(VX_Close(handle), VX_OK);
  }
  // A failed write does not fail the open either.
  host_.Reset();
  // The write of the bit stalls, and the open still returns VX_OK.
  host_.AddChip().FailNext(Step::RegisterWrite, Failure::Stall());
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  VX_HANDLE handle = nullptr;
  ASSERT_EQ(VX_Open(&handle), VX_OK);
  EXPECT_EQ(VX_Close(handle), VX_OK);
}

TEST_F(DeviceOpen, EveryFailureReleasesEverythingAndLeavesNoMark) {
  const struct {
    const char* name;
    vxusb::ChipSpec spec;
    std::function<void(vxusb::SimulatedChip&)> arm;
    VX_STATUS status;
  } cases[] = {
      {"device file", {}, [](auto& c) { c.FailNext(Step::DeviceFile, Failure::Error()); }, VX_OTHER_ERROR},
      {"device gone", {}, [](auto& c) { c.Unplug(); }, VX_OTHER_ERROR},
      {"context allocation", {}, [](auto&) { vxplat::FailHeapAllocation(1); }, VX_NOT_ENOUGH_MEMORY},
      {"WinUSB start", {}, [](auto& c) { c.FailNext(Step::WinUsbStart, Failure::Error(ERROR_BUSY)); }, VX_BUSY},
      {"WinUSB start, last error 0", {}, [](auto& c) { c.FailNext(Step::WinUsbStart, Failure::FalseNoError()); },
       VX_OTHER_ERROR},
      {"associated interface", {},
       [](auto& c) { c.FailNext(Step::AssociatedInterface, Failure::Error(ERROR_NO_SYSTEM_RESOURCES)); },
       VX_NO_SYSTEM_RESOURCES},
      {"configuration read", {}, [](auto& c) { c.FailNext(Step::ConfigurationGet, Failure::Timeout()); }, VX_TIMEOUT},
      {"configuration read unplugged", {}, [](auto& c) { c.FailNext(Step::ConfigurationGet, Failure::Unplug()); },
       VX_DEVICE_NOT_CONNECTED},
      {"third pipe policy", {}, [](auto& c) { c.FailNext(Step::PipePolicy, Failure::Error(ERROR_BUSY), 1, 2); },
       VX_BUSY},
      {"pipe policy, last error 0", {}, [](auto& c) { c.FailNext(Step::PipePolicy, Failure::FalseNoError()); },
       VX_OTHER_ERROR},
      {"one interface, one channel", ChipWithChannels(2, 1), [](auto&) {}, VX_INVALID_HANDLE},
      {"no descriptor header, four channels", {},
       [](auto& c) { c.FailNext(Step::ConfigurationDescriptor, Failure::Stall()); }, VX_INVALID_HANDLE},
      {"notification buffer", {}, [](auto&) { vxplat::FailHeapAllocation(3); }, VX_NOT_ENOUGH_MEMORY},
  };
  // Each case breaks one step. WinUSB errors keep their meaning, so ERROR_BUSY becomes VX_BUSY,
  // while a FALSE with last error 0 becomes VX_OTHER_ERROR. The context and the notification
  // buffer are the first and third heap allocations. A missing associated interface, when the
  // channels need one, gives VX_INVALID_HANDLE.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    auto& chip = host_.AddChip(c.spec);
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    const Held withList;
    c.arm(chip);
    // Preset non-null so the test can check that every failure writes nullptr back.
    VX_HANDLE handle = reinterpret_cast<VX_HANDLE>(0x1234);
    EXPECT_EQ(VX_Open(&handle), c.status);
    // Disarms any allocation failure the open did not reach, so it cannot fire in the checks or
    // the next case.
    vxplat::FailHeapAllocation(0);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(Entry(0).vxHandle, VX_NO_HANDLE);
    EXPECT_EQ(chip.OpenFiles(), 0);
    EXPECT_EQ(chip.ClaimedInterfaces(), 0);
    // The heap and handle counts return to the level from before the open, so every partial step
    // was undone.
    EXPECT_EQ(Held{}, withList);
  }
  // A null out pointer is refused before anything else.
  EXPECT_EQ(VX_Open(nullptr), VX_INVALID_PARAMETER);
}

TEST_F(DeviceOpen, FailedDescriptorReadsAndAMissingCopyAreNoErrors) {
  const struct {
    const char* name;
    std::function<void(vxusb::SimulatedChip&)> arm;
    int associated;
    bool copy;
  } cases[] = {
      {"header", [](auto& c) { c.FailNext(Step::ConfigurationDescriptor, Failure::Stall()); }, 0, true},
      {"whole descriptor",
       [](auto& c) { c.FailNext(Step::ConfigurationDescriptor, Failure::Stall(), 1, 1); }, 1, true},
      {"copy allocation", [](auto&) { vxplat::FailHeapAllocation(2); }, 1, false},
  };
  // channelConfig 7 asks for no pipe, so losing the associated interface does not fail the open. A
  // failed header read leaves no associated interface, but a failed full read still keeps one. A
  // failed second heap allocation, the descriptor copy, leaves ConfigDescriptor null while the
  // interface is still found.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Reset();
    auto& chip = host_.AddChip(ChipWithChannels(7));  // no pipe needs an associated interface
    ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
    c.arm(chip);
    VX_HANDLE handle = nullptr;
    ASSERT_EQ(VX_Open(&handle), VX_OK);
    vxplat::FailHeapAllocation(0);
    EXPECT_EQ(handle->AssociatedInterfaces[0] != nullptr, c.associated == 1);
    EXPECT_EQ(handle->ConfigDescriptor != nullptr, c.copy);
    EXPECT_EQ(VX_Close(handle), VX_OK);
  }
}

TEST_F(DeviceOpen, ACutPathCannotBeOpened) {
  std::u16string path = u"\\\\?\\USB#VID_2B1E&PID_7E32#";
  // Padded to 300 characters, but the entry keeps only 259, so the open works from a cut path and
  // fails.
  path.append(300 - path.size(), u'y');
  host_.AddChip({.interfacePath = path});
  ASSERT_EQ(VX_RefreshDeviceList(), S_OK);
  VX_HANDLE handle = nullptr;
  EXPECT_NE(VX_Open(&handle), VX_OK);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(DeviceOpen, IdentifiersComeFromTheHardwareIdNotFromTheDevice) {
  // The first hardware id carries no VID or PID while the second does, yet the open reports 0 for
  // both. The values therefore come from the first string alone.
  host_.AddChip({.hardwareIds = vxusb::MultiString({u"USB\\DEVICE", u"USB\\VID_2B1E&PID_7E32&REV_0300"})});
  VX_HANDLE handle = nullptr;
  ASSERT_EQ(VX_Open(&handle), VX_OK);
  USHORT vid = 0xFFFF;
  USHORT pid = 0xFFFF;
  EXPECT_EQ(VX_GetVIDPID(handle, &vid, &pid), VX_OK);
  EXPECT_EQ(vid, 0);
  EXPECT_EQ(pid, 0);
  EXPECT_EQ(VX_Close(handle), VX_OK);
}

TEST_F(DeviceOpen, CloseRefusesNoHandleAndStopsARunningReader) {
  auto& chip = host_.AddChip();
  VX_HANDLE handle = nullptr;
  ASSERT_EQ(VX_Open(&handle), VX_OK);
  // Both forms of no handle are refused, and entry 0 keeps its mark.
  for (VX_HANDLE none : {VX_HANDLE{}, VX_NO_HANDLE}) {
    EXPECT_EQ(VX_Close(none), VX_INVALID_HANDLE);
    EXPECT_EQ(Entry(0).vxHandle, handle);
  }
  // A reader that has already ended: close aborts the notification pipe, waits for it and closes
  // its thread handle.
  const std::uintptr_t thread = _beginthreadex(nullptr, 0, [](void*) -> unsigned { return 0; }, nullptr, 0, nullptr);
  ASSERT_NE(thread, 0u);
  const std::size_t handlesBefore = vxplat::OpenHandleCount();
  handle->NotifyThread = reinterpret_cast<HANDLE>(thread);
  handle->NotifyRunning = 1;
  EXPECT_EQ(VX_Close(handle), VX_OK);
  EXPECT_EQ(chip.AbortedPipes(), (std::vector<vxusb::PipeCall>{{0, 0x81}}));
  EXPECT_EQ(vxplat::OpenHandleCount(), handlesBefore - 2) << "the device file and the reader's thread";
}

}  // namespace
