// The process-wide device list: builds, rebuilds with carry-over of open handles, and copies for
// the caller.
#include "library/device_list_internal.h"
#include "platform/win32/heap.h"
#include "platform/win32/wtext.h"

VX_DEVICE_LIST DeviceList{};

namespace {

VX_DEVICE_ENTRY* NewEntryArray() {
  return static_cast<VX_DEVICE_ENTRY*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(VX_DEVICE_ENTRY) * VX_MAX_DEVICES));
}

// Moves each handle of the list in force to the fresh entry with the same device path, then
// releases what the contexts of the devices that have gone hold, while the old entries are still
// the list. Their blocks stay with whoever holds the handles, until VX_Close.
void CarryOverHandles(VX_DEVICE_ENTRY* fresh, ULONG freshCount) {
  VX_DEVICE_ENTRY* old = DeviceList.Entries;
  for (ULONG i = 0; i < freshCount; ++i) {
    for (ULONG j = 0; j < DeviceList.Count; ++j) {
      if (wcscmp(fresh[i].DevicePath, old[j].DevicePath) == 0) {
        fresh[i].vxHandle = old[j].vxHandle;
        old[j].vxHandle = VX_NO_HANDLE;
        break;
      }
    }
  }
  for (ULONG j = 0; j < DeviceList.Count; ++j) {
    if (old[j].vxHandle != VX_NO_HANDLE) ReleaseDeviceContext(old[j].vxHandle);
  }
}

}  // namespace

HRESULT VX_RefreshDeviceList() {
  VX_DEVICE_ENTRY* fresh = NewEntryArray();
  if (!fresh) return E_OUTOFMEMORY;
  ULONG count = 0;
  const HRESULT hr = ScanDeviceInterfaces(fresh, &count);
  if (FAILED(hr)) {
    HeapFree(GetProcessHeap(), 0, fresh);
    return hr;
  }
  for (ULONG i = 0; i < count; ++i) fresh[i].vxHandle = VX_NO_HANDLE;
  if (DeviceList.Ready) {
    CarryOverHandles(fresh, count);
    HeapFree(GetProcessHeap(), 0, DeviceList.Entries);
  }
  DeviceList.Entries = fresh;
  DeviceList.Count = count;
  DeviceList.Ready = 1;
  return S_OK;
}

ULONG VX_GetDeviceCount() { return DeviceList.Count; }

void VX_GetDeviceList(VX_DEVICE_INFO* list) {
  if (!list) return;
  for (ULONG i = 0; i < DeviceList.Count; ++i) {
    const VX_DEVICE_ENTRY& entry = DeviceList.Entries[i];
    VX_DEVICE_INFO& node = list[i];
    node.Flags = entry.Flags;
    node.Type = entry.Type;
    node.ID = entry.ID;
    node.ListIndex = entry.ListIndex;
    strncpy_s(node.SerialNumber, sizeof node.SerialNumber, entry.SerialNumber, _TRUNCATE);
    strncpy_s(node.Description, sizeof node.Description, entry.Description, _TRUNCATE);
    node.vxHandle = VX_NO_HANDLE;
  }
}

void ResetDeviceListForTests() {
  HeapFree(GetProcessHeap(), 0, DeviceList.Entries);
  DeviceList = {};
}
