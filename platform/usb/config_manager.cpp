// The configuration manager stand-in: argument checks and the multi-string and property
// formats, over the host in force.
#include <cstring>
#include <string>
#include <vector>

#include "platform/usb/cfgmgr32.h"
#include "platform/usb/host_choice.h"

namespace {

// A null text becomes an empty view rather than being dereferenced.
std::u16string_view OptionalText(const WCHAR* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

CONFIGRET ListPaths(const GUID* interfaceClass, const WCHAR* deviceId, ULONG flags, std::u16string& multiString) {
  if (!interfaceClass) return CR_INVALID_POINTER;
  // Any flag other than the all-devices bit is refused.
  if ((flags & ~CM_GET_DEVICE_INTERFACE_LIST_ALL_DEVICES) != 0) return CR_INVALID_FLAG;
  // Only present devices are known here, so "all devices" lists the present ones.
  std::vector<std::u16string> paths;
  const CONFIGRET result = vxusb::CurrentHost().ListInterfacePaths(*interfaceClass, OptionalText(deviceId), paths);
  if (result != CR_SUCCESS) return result;
  // Each path ends with a NUL and one more NUL closes the list: paths "a" and "bc" give a, NUL, b,
  // c, NUL, NUL, which is 6 units; an empty list is a single NUL, 1 unit.
  multiString.clear();
  for (const auto& path : paths) {
    multiString += path;
    multiString += u'\0';
  }
  multiString += u'\0';
  return CR_SUCCESS;
}

// Hands a property value to the caller: its type, its size in bytes, and the bytes when they fit.
CONFIGRET PutProperty(const std::u16string& value, DEVPROPTYPE valueType, DEVPROPTYPE* type, PBYTE buffer,
                      PULONG size) {
  // Sizes are in bytes, two per unit: an 11-unit value is 22 bytes.
  const ULONG bytes = static_cast<ULONG>(value.size() * sizeof(WCHAR));
  *type = valueType;
  // A null buffer is the size query: the caller learns the needed size from CR_BUFFER_SMALL and
  // calls again.
  if (!buffer || *size < bytes) {
    *size = bytes;
    return CR_BUFFER_SMALL;
  }
  std::memcpy(buffer, value.data(), bytes);
  *size = bytes;
  return CR_SUCCESS;
}

CONFIGRET CheckPropertyArguments(const DEVPROPKEY* key, DEVPROPTYPE* type, PBYTE buffer, PULONG size, ULONG flags) {
  // A null buffer is allowed only with a size of 0, which is how a caller asks for the size first.
  if (!key || !type || !size || (!buffer && *size != 0)) return CR_INVALID_POINTER;
  if (flags != 0) return CR_INVALID_FLAG;
  return CR_SUCCESS;
}

}  // namespace

CONFIGRET CM_Get_Device_Interface_List_SizeW(PULONG length, LPGUID interfaceClass, DEVINSTID_W deviceId, ULONG flags) {
  if (!length) return CR_INVALID_POINTER;
  *length = 0;
  std::u16string multiString;
  const CONFIGRET result = ListPaths(interfaceClass, deviceId, flags, multiString);
  // The length counts the WCHAR units of the whole multi-string, both terminators included; it
  // stays 0 on any failure.
  if (result == CR_SUCCESS) *length = static_cast<ULONG>(multiString.size());
  return result;
}

CONFIGRET CM_Get_Device_Interface_ListW(LPGUID interfaceClass, DEVINSTID_W deviceId, PZZWSTR buffer,
                                        ULONG bufferLength, ULONG flags) {
  if (!buffer) return CR_INVALID_POINTER;
  std::u16string multiString;
  const CONFIGRET result = ListPaths(interfaceClass, deviceId, flags, multiString);
  if (result != CR_SUCCESS) return result;
  // bufferLength is in WCHAR units, as the size call reports it; a buffer one unit short of the
  // list is refused without a partial copy.
  if (multiString.size() > bufferLength) return CR_BUFFER_SMALL;
  std::memcpy(buffer, multiString.data(), multiString.size() * sizeof(WCHAR));
  return CR_SUCCESS;
}

CONFIGRET CM_Get_Device_Interface_PropertyW(LPCWSTR deviceInterface, const DEVPROPKEY* key, DEVPROPTYPE* type,
                                            PBYTE buffer, PULONG size, ULONG flags) {
  if (!deviceInterface) return CR_INVALID_POINTER;
  if (const CONFIGRET bad = CheckPropertyArguments(key, type, buffer, size, flags)) return bad;
  // Only the instance id is answered; every other key is reported as absent.
  if (*key != DEVPKEY_Device_InstanceId) return CR_NO_SUCH_VALUE;
  std::u16string instanceId;
  const CONFIGRET result = vxusb::CurrentHost().GetInstanceId(deviceInterface, instanceId);
  if (result != CR_SUCCESS) return result;
  // The terminator belongs in the property, so the reported size counts it.
  instanceId += u'\0';
  return PutProperty(instanceId, DEVPROP_TYPE_STRING, type, buffer, size);
}

CONFIGRET CM_Locate_DevNodeW(PDEVINST node, DEVINSTID_W deviceId, ULONG flags) {
  if (!node) return CR_INVALID_POINTER;
  *node = 0;
  // *node is zeroed before any check, so every failure leaves it 0.
  if (flags != CM_LOCATE_DEVNODE_NORMAL) return CR_INVALID_FLAG;
  // The root node (no instance id) is not modelled: nothing here asks for it.
  if (!deviceId || deviceId[0] == 0) return CR_INVALID_DEVICE_ID;
  return vxusb::CurrentHost().LocateDeviceNode(deviceId, *node);
}

CONFIGRET CM_Get_DevNode_PropertyW(DEVINST node, const DEVPROPKEY* key, DEVPROPTYPE* type, PBYTE buffer,
                                   PULONG size, ULONG flags) {
  if (const CONFIGRET bad = CheckPropertyArguments(key, type, buffer, size, flags)) return bad;
  // Node 0 is what a failed CM_Locate_DevNodeW leaves in *node; it is refused as invalid.
  if (node == 0) return CR_INVALID_DEVNODE;
  if (*key != DEVPKEY_Device_HardwareIds) return CR_NO_SUCH_VALUE;
  std::u16string hardwareIds;
  const CONFIGRET result = vxusb::CurrentHost().GetHardwareIds(node, hardwareIds);
  if (result != CR_SUCCESS) return result;
  // Unlike the instance id, no terminator is appended here, so the sizes count only what
  // GetHardwareIds puts in the string.
  return PutProperty(hardwareIds, DEVPROP_TYPE_STRING_LIST, type, buffer, size);
}

// One table from configuration manager results to Windows errors; anything unlisted takes the
// caller's default.
DWORD CM_MapCrToWin32Err(CONFIGRET result, DWORD defaultError) {
  // Several results share one Windows error: invalid-pointer and invalid-flag both become
  // ERROR_INVALID_PARAMETER, and a missing devnode or interface becomes ERROR_FILE_NOT_FOUND.
  switch (result) {
    case CR_SUCCESS: return ERROR_SUCCESS;
    case CR_OUT_OF_MEMORY: return ERROR_NOT_ENOUGH_MEMORY;
    case CR_INVALID_POINTER: return ERROR_INVALID_PARAMETER;
    case CR_INVALID_FLAG: return ERROR_INVALID_PARAMETER;
    case CR_INVALID_DEVNODE: return ERROR_INVALID_DATA;
    case CR_INVALID_DEVICE_ID: return ERROR_INVALID_DATA;
    case CR_INVALID_DATA: return ERROR_INVALID_DATA;
    case CR_NO_SUCH_DEVNODE: return ERROR_FILE_NOT_FOUND;
    case CR_NO_SUCH_VALUE: return ERROR_NOT_FOUND;
    case CR_NO_SUCH_DEVICE_INTERFACE: return ERROR_FILE_NOT_FOUND;
    case CR_BUFFER_SMALL: return ERROR_INSUFFICIENT_BUFFER;
    case CR_ACCESS_DENIED: return ERROR_ACCESS_DENIED;
    default: return defaultError;
  }
}
