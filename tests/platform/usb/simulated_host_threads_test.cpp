/*
 * Drives four simulated chips from four worker threads at once while the test thread keeps
 * querying the device interface list and arming failures. Each worker repeats open, WinUSB
 * initialisation, a 4-byte vendor IN control transfer, free and close on its own chip 200 times,
 * counting its successes. After the joins, each chip must have no open files or claimed interfaces
 * left. It must also have recorded exactly 200 transfers, and its ok count must match the worker's
 * own count.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/usb/cfgmgr32.h"
#include "platform/usb/device_file.h"
#include "platform/usb/simulated_host.h"
#include "platform/usb/winusb.h"
#include "platform/win32/handles.h"

namespace {

// Workers drive their own chips while the test thread lists the bus and switches failures on.
TEST(SimulatedHostThreads, ChipsAreDrivenFromSeveralThreadsAtOnce) {
  vxusb::SimulatedHost host;
  vxusb::ScopedHost scoped(host);
  constexpr int kWorkers = 4;
  constexpr int kRounds = 200;
  std::vector<vxusb::SimulatedChip*> chips;
  for (int i = 0; i < kWorkers; ++i) chips.push_back(&host.AddChip());

  std::vector<std::thread> workers;
  std::vector<int> successes(kWorkers, 0);
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int round = 0; round < kRounds; ++round) {
        HANDLE file = CreateFileW(chips[w]->InterfacePath().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        WINUSB_INTERFACE_HANDLE handle = nullptr;
        if (file != INVALID_HANDLE_VALUE && WinUsb_Initialize(file, &handle)) {
          UCHAR version[4];
          ULONG transferred = 0;
          // bmRequestType 0xC0 is a device-to-host vendor request to the device, and wLength 4
          // matches the version buffer.
          if (WinUsb_ControlTransfer(handle, {0xC0, 0xF1, 0, 0, 4}, version, 4, &transferred, nullptr)) {
            ++successes[w];
          }
          WinUsb_Free(handle);
        }
        // The handle is closed even when initialisation failed, so OpenFiles can come back to 0.
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
      }
    });
  }
  for (int round = 0; round < kRounds; ++round) {
    GUID cls = vxusb::kPyreneInterfaceClass;
    ULONG length = 0;
    CM_Get_Device_Interface_List_SizeW(&length, &cls, nullptr, 0);
    // round % 4 spreads the arming evenly: over 200 rounds each chip is armed 50 times, racing its
    // worker's transfers.
    chips[round % kWorkers]->FailNext(vxusb::Step::FirmwareVersion, vxusb::Failure::Timeout());
  }
  for (auto& worker : workers) worker.join();

  for (int w = 0; w < kWorkers; ++w) {
    EXPECT_EQ(chips[w]->OpenFiles(), 0);
    EXPECT_EQ(chips[w]->ClaimedInterfaces(), 0);
    const auto transfers = chips[w]->Transfers();
    ASSERT_EQ(transfers.size(), static_cast<std::size_t>(kRounds));
    int ok = 0;
    for (const auto& t : transfers) ok += t.ok ? 1 : 0;
    EXPECT_EQ(ok, successes[w]);
    // 200 - 200 / 4 = 150 successes at least, since each chip can lose at most its 50 armed
    // rounds.
    EXPECT_GE(ok, kRounds - kRounds / kWorkers);  // at most one armed failure per round for each chip
  }
}

}  // namespace
