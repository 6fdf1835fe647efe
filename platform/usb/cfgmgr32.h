// The configuration manager calls that the device library uses to find the chips: the present
// interfaces of a class, the device instance behind an interface, its device node and the
// node's hardware ids. They work over the process's DeviceHost (device_host.h).
//
// Results are CONFIGRET codes; CM_MapCrToWin32Err turns one into a Windows error.
#pragma once

#include "platform/usb/guid.h"
#include "platform/win32/types.h"

using CONFIGRET = DWORD;
using DEVINST = DWORD;  // a device node
using PDEVINST = DEVINST*;
using DEVINSTID_W = WCHAR*;  // a device instance id
using PZZWSTR = WCHAR*;  // a multi-string: terminated strings, then an empty one
using DEVPROPTYPE = ULONG;
using DEVPROPID = ULONG;

struct DEVPROPKEY {
  GUID fmtid;
  DEVPROPID pid;

  friend constexpr bool operator==(const DEVPROPKEY&, const DEVPROPKEY&) = default;
};

// The CONFIGRET codes the stand-in produces (and CM_MapCrToWin32Err knows).
inline constexpr CONFIGRET CR_SUCCESS = 0x00;
inline constexpr CONFIGRET CR_OUT_OF_MEMORY = 0x02;
inline constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
inline constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
inline constexpr CONFIGRET CR_INVALID_DEVNODE = 0x05;
inline constexpr CONFIGRET CR_NO_SUCH_DEVNODE = 0x0D;
inline constexpr CONFIGRET CR_FAILURE = 0x13;
inline constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
inline constexpr CONFIGRET CR_INVALID_DEVICE_ID = 0x1E;
inline constexpr CONFIGRET CR_INVALID_DATA = 0x1F;
inline constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
inline constexpr CONFIGRET CR_ACCESS_DENIED = 0x33;
inline constexpr CONFIGRET CR_NO_SUCH_DEVICE_INTERFACE = 0x37;

// Flags of the interface list calls: only present devices (the device library's choice), or all.
inline constexpr ULONG CM_GET_DEVICE_INTERFACE_LIST_PRESENT = 0x0;
inline constexpr ULONG CM_GET_DEVICE_INTERFACE_LIST_ALL_DEVICES = 0x1;
// CM_Locate_DevNodeW: a node of a present device only.
inline constexpr ULONG CM_LOCATE_DEVNODE_NORMAL = 0x0;

inline constexpr DEVPROPTYPE DEVPROP_TYPE_STRING = 0x00000012;
inline constexpr DEVPROPTYPE DEVPROP_TYPE_STRING_LIST = 0x00002012;

// The instance id of a device interface's device (a string).
inline constexpr DEVPROPKEY DEVPKEY_Device_InstanceId = {
    {0x78C34FC8, 0x104A, 0x4ACA, {0x9E, 0xA4, 0x52, 0x4D, 0x52, 0x99, 0x6E, 0x57}}, 256};
// The hardware ids of a device node (a multi-string, most specific first).
inline constexpr DEVPROPKEY DEVPKEY_Device_HardwareIds = {
    {0xA45C254E, 0xDF1C, 0x4EFD, {0x80, 0x20, 0x67, 0xD1, 0x46, 0xA8, 0x50, 0xE0}}, 3};

// Length in UTF-16 units, final empty string included, of the interface path list of the class
// (1 when none is present). `deviceId`, when given, limits the list to that device's interfaces.
CONFIGRET CM_Get_Device_Interface_List_SizeW(PULONG length, LPGUID interfaceClass, DEVINSTID_W deviceId,
                                             ULONG flags);
// The same list as a multi-string into buffer[bufferLength]; CR_BUFFER_SMALL when it does not fit
// (the list may have grown since the size query).
CONFIGRET CM_Get_Device_Interface_ListW(LPGUID interfaceClass, DEVINSTID_W deviceId, PZZWSTR buffer,
                                        ULONG bufferLength, ULONG flags);
// A property of a device interface; only DEVPKEY_Device_InstanceId. `size` holds the buffer's
// size in bytes and receives the value's size (also with CR_BUFFER_SMALL).
CONFIGRET CM_Get_Device_Interface_PropertyW(LPCWSTR deviceInterface, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                            PBYTE buffer, PULONG size, ULONG flags);
// The device node of a present device instance.
CONFIGRET CM_Locate_DevNodeW(PDEVINST node, DEVINSTID_W deviceId, ULONG flags);
// A property of a device node; only DEVPKEY_Device_HardwareIds. Sizes as for the interface property.
CONFIGRET CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key, DEVPROPTYPE* type, PBYTE buffer,
                                   PULONG size, ULONG flags);
// The Windows error for a CONFIGRET (table in config_manager.cpp); `defaultError` for unlisted ones.
DWORD CM_MapCrToWin32Err(CONFIGRET result, DWORD defaultError);
