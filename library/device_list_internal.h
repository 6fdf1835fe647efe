// Inside the library: the process-wide device list and the scan that fills it.
#pragma once

#include "library/pyrene.h"

// The one device list of the process; all zero at start.
struct VX_DEVICE_LIST {
  ULONG Ready;               // 1 once a build has succeeded; never back to 0
  ULONG Count;               // valid entries at the front of Entries, 0 to VX_MAX_DEVICES
  VX_DEVICE_ENTRY* Entries;  // VX_MAX_DEVICES entries from the process heap; null before the first build
};

extern VX_DEVICE_LIST DeviceList;

// Fills the first n entries of a zeroed array of VX_MAX_DEVICES entries with the present devices
// of the class and stores n in *count. On failure *count is not written.
HRESULT ScanDeviceInterfaces(VX_DEVICE_ENTRY* entries, ULONG* count);

// The VID, PID and speed mark of the first hardware id of a multi-string: "VID_", "PID_" and
// "REV_" in that order, without regard to case, each searched behind the digits of the one before.
void ParseFirstHardwareId(const WCHAR* hardwareIds, USHORT* vid, USHORT* pid, ULONG* flags);

// Stops a running notification reader, clears the list's mark and gives back the interface handles
// and the device file of an open context, which stays closed (IsOpen 0) but allocated: the holder of
// the handle may still pass it, and frees it with VX_Close. Used by VX_Close and for a device that a
// refresh no longer finds.
void ReleaseDeviceContext(VX_HANDLE handle);

// Tests only: frees the list's array (not the contexts its entries hold) and makes it unbuilt again.
void ResetDeviceListForTests();
