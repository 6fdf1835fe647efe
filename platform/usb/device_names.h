// The names under which the configuration manager knows a USB device, made the same way by every
// host: its interface path, its instance id and its hardware ids.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/usb/guid.h"
#include "platform/win32/types.h"

namespace vxusb {

// A multi-string: each text terminated, then one more terminator.
std::u16string MultiString(std::initializer_list<std::u16string_view> texts);
// "{2afdd907-dfa5-4d07-ba68-fc608637f28a}"
std::u16string GuidText(const GUID& guid);

// \\?\USB#VID_vvvv&PID_pppp#<instance>#{class}, in upper-case hex.
std::u16string UsbInterfacePath(USHORT vendorId, USHORT productId, std::u16string_view instance,
                                const GUID& interfaceClass);
// USB\VID_vvvv&PID_pppp\<instance>
std::u16string UsbInstanceId(USHORT vendorId, USHORT productId, std::u16string_view instance);
// USB\VID_vvvv&PID_pppp&REV_rrrr, then USB\VID_vvvv&PID_pppp, as a multi-string; the release is
// the device descriptor's bcdDevice.
std::u16string UsbHardwareIds(USHORT vendorId, USHORT productId, USHORT release);

}  // namespace vxusb
