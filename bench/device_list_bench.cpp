// What discovery and one device round cost against the simulated host: a refresh of the device
// list with 1, 8 and 32 chips (each one probed: device descriptor, chip id register, two strings),
// and one open + configuration read + close (the device part of one read attempt).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "library/device_list_internal.h"
#include "library/pyrene.h"
#include "platform/usb/simulated_host.h"

namespace {

void BM_RefreshDeviceList(benchmark::State& state) {
  vxusb::SimulatedHost host;
  vxusb::ScopedHost scoped(host);
  for (int64_t i = 0; i < state.range(0); ++i) host.AddChip();
  ResetDeviceListForTests();
  for (auto _ : state) {
    if (VX_RefreshDeviceList() != S_OK || VX_GetDeviceCount() != state.range(0)) std::abort();
  }
  state.SetComplexityN(state.range(0));
  ResetDeviceListForTests();
}
BENCHMARK(BM_RefreshDeviceList)->Arg(1)->Arg(8)->Arg(32)->Complexity(benchmark::oN);

void BM_OpenReadConfigurationClose(benchmark::State& state) {
  vxusb::SimulatedHost host;
  vxusb::ScopedHost scoped(host);
  host.AddChip();
  ResetDeviceListForTests();
  if (VX_RefreshDeviceList() != S_OK) std::abort();
  for (auto _ : state) {
    VX_HANDLE handle = nullptr;
    VX_CHIP_CONFIGURATION record{};
    if (VX_Open(&handle) != VX_OK || VX_GetChipConfiguration(handle, &record) != VX_OK || VX_Close(handle) != VX_OK) {
      std::abort();
    }
    benchmark::DoNotOptimize(record);
  }
  ResetDeviceListForTests();
}
BENCHMARK(BM_OpenReadConfigurationClose);

}  // namespace

BENCHMARK_MAIN();
