// Discovery: the present interfaces of the class from the configuration manager, each turned into
// a list entry with what its device node and a short open tell.
#include "library/device_list_internal.h"
#include "library/device_probe.h"
#include "platform/usb/cfgmgr32.h"
#include "platform/win32/heap.h"
#include "platform/win32/wtext.h"

namespace {

constexpr ULONG kInstanceIdUnits = 200;
constexpr ULONG kHardwareIdBytes = 4096;
constexpr ULONG kPathUnits = 260;

static_assert(sizeof(VX_DEVICE_ENTRY::DevicePath) / sizeof(WCHAR) == kPathUnits);

// A configuration manager failure as an HRESULT. A failure that maps to no Windows error still
// fails: the caller must never take it for success.
HRESULT FailureOf(CONFIGRET result) {
  const HRESULT hr = HRESULT_FROM_WIN32(CM_MapCrToWin32Err(result, ERROR_INVALID_DATA));
  return FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
}

// VID, PID, ID and the speed marks from the device node's first hardware id.
void ReadHardwareIds(DEVINST node, VX_DEVICE_ENTRY& entry) {
  // One unit more than the buffer handed over, so that the text is terminated whatever comes back.
  WCHAR hardwareIds[kHardwareIdBytes / sizeof(WCHAR) + 1] = {};
  DEVPROPTYPE type = 0;
  ULONG size = kHardwareIdBytes;
  if (CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_HardwareIds, &type, reinterpret_cast<PBYTE>(hardwareIds),
                               &size, 0) != CR_SUCCESS ||
      size < 3) {
    return;
  }
  ParseFirstHardwareId(hardwareIds, &entry.VID, &entry.PID, &entry.Flags);
  entry.ID = static_cast<ULONG>(entry.VID) << 16 | entry.PID;
}

// Fills entry `n` for one interface path; false when the path takes no place in the list.
bool ScanPath(const WCHAR* path, VX_DEVICE_ENTRY& entry, ULONG n) {
  WCHAR instanceId[kInstanceIdUnits + 1] = {};  // terminated whatever comes back
  DEVPROPTYPE type = 0;
  ULONG size = kInstanceIdUnits * sizeof(WCHAR);
  if (CM_Get_Device_Interface_PropertyW(path, &DEVPKEY_Device_InstanceId, &type, reinterpret_cast<PBYTE>(instanceId),
                                        &size, 0) != CR_SUCCESS) {
    return false;
  }
  StringCchCopyW(entry.DevicePath, kPathUnits, path);
  entry.vxHandle = VX_NO_HANDLE;
  entry.ListIndex = n;
  DEVINST node = 0;
  if (CM_Locate_DevNodeW(&node, instanceId, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) return true;
  ReadHardwareIds(node, entry);
  entry.Type = VX_TYPE_NONE;
  // The probe opens the path as listed, not the copy that may have been cut.
  ProbeDevice(path, entry);
  return true;
}

}  // namespace

HRESULT ScanDeviceInterfaces(VX_DEVICE_ENTRY* entries, ULONG* count) {
  GUID interfaceClass = VX_DEVICE_INTERFACE_GUID;
  ULONG length = 0;
  CONFIGRET result =
      CM_Get_Device_Interface_List_SizeW(&length, &interfaceClass, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
  if (result != CR_SUCCESS) return FailureOf(result);
  if (length < 2) {
    *count = 0;
    return S_OK;
  }
  auto* paths = static_cast<WCHAR*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, std::size_t{length} * sizeof(WCHAR)));
  if (!paths) return E_OUTOFMEMORY;
  result = CM_Get_Device_Interface_ListW(&interfaceClass, nullptr, paths, length, CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
  if (result != CR_SUCCESS) {
    HeapFree(GetProcessHeap(), 0, paths);
    return FailureOf(result);
  }
  ULONG n = 0;
  std::size_t at = 0;
  while (at < length && paths[at] != 0 && n < VX_MAX_DEVICES) {
    std::size_t end = at;
    while (end < length && paths[end] != 0) ++end;
    if (end == length) break;  // a path without its terminator is not read past the buffer
    if (ScanPath(paths + at, entries[n], n)) ++n;
    at = end + 1;
  }
  HeapFree(GetProcessHeap(), 0, paths);
  *count = n;
  return S_OK;
}
