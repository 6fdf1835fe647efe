// WinUSB: the interface handles, descriptors, control transfers and pipe policies that the
// device library uses on an opened device file. They work over the DeviceHost that opened the
// file (device_host.h).
//
// Every call returns TRUE on success or FALSE with the last error set (SetLastError) to the
// Windows error of the failure; a handle that is not open (null, freed, or whose device file is
// closed) gives FALSE with ERROR_INVALID_HANDLE. Once the run has ended (run_end.h) a descriptor
// request or control transfer fails at once with ERROR_OPERATION_ABORTED, sending nothing; the
// handles can still be freed and their files closed.
#pragma once

#include <cstddef>

#include "platform/win32/types.h"

using WINUSB_INTERFACE_HANDLE = PVOID;
using PWINUSB_INTERFACE_HANDLE = WINUSB_INTERFACE_HANDLE*;

// The 8 bytes of a setup packet, as they travel: request type, request, then value, index and
// length, each 16 bits little-endian.
#pragma pack(push, 1)
struct WINUSB_SETUP_PACKET {
  UCHAR RequestType;
  UCHAR Request;
  USHORT Value;
  USHORT Index;
  USHORT Length;
};
#pragma pack(pop)
static_assert(sizeof(WINUSB_SETUP_PACKET) == 8);

inline constexpr UCHAR USB_DEVICE_DESCRIPTOR_TYPE = 1;
inline constexpr UCHAR USB_CONFIGURATION_DESCRIPTOR_TYPE = 2;
inline constexpr UCHAR USB_STRING_DESCRIPTOR_TYPE = 3;

// WinUsb_SetPipePolicy: the time-out in milliseconds (a 4-byte value) of the pipe's transfers; on
// pipe 0 it governs the handle's control transfers. 0 means no time-out; the default is 5000.
inline constexpr ULONG PIPE_TRANSFER_TIMEOUT = 0x03;

// Starts WinUSB on a device file (opened with FILE_FLAG_OVERLAPPED) and gives the handle of its
// first interface. Several handles may be open on one file at a time.
BOOL WinUsb_Initialize(HANDLE deviceFile, PWINUSB_INTERFACE_HANDLE interfaceHandle);
// Releases an interface handle (from WinUsb_Initialize or WinUsb_GetAssociatedInterface).
BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE interfaceHandle);
// A standard descriptor: at most bufferLength bytes of it; `lengthTransferred` (required) gets
// the number received.
BOOL WinUsb_GetDescriptor(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR descriptorType, UCHAR index,
                          USHORT languageId, PUCHAR buffer, ULONG bufferLength, PULONG lengthTransferred);
// The handle of the interface `index` + 1 places behind the handle's own interface (index 0 is
// the next one); ERROR_NO_MORE_ITEMS when the device has no such interface.
BOOL WinUsb_GetAssociatedInterface(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR associatedInterfaceIndex,
                                   PWINUSB_INTERFACE_HANDLE associatedInterfaceHandle);
// One control transfer on the default pipe; returns when it has ended (synchronous only: a
// non-null `overlapped` is refused with ERROR_NOT_SUPPORTED). The data stage is setup.Length
// bytes of `buffer`, which must hold at least that many. `lengthTransferred` (optional) gets the
// bytes moved.
BOOL WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE interfaceHandle, WINUSB_SETUP_PACKET setupPacket,
                            PUCHAR buffer, ULONG bufferLength, PULONG lengthTransferred, void* overlapped);
// Sets a policy of one pipe of the handle's interface; only PIPE_TRANSFER_TIMEOUT with a 4-byte value.
BOOL WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, ULONG policyType,
                          ULONG valueLength, PVOID value);
// Ends the pending transfers of a pipe.
BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId);

namespace vxusb {
// Number of WinUSB interface handles not yet freed (for tests that check that nothing is left open).
std::size_t OpenWinUsbHandleCount();
}  // namespace vxusb
