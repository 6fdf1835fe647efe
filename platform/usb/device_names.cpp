/*
 * Builds the configuration manager's names for a USB device with vxplat::Format: GUID text,
 * interface path, instance id and a hardware-id multi-string. IDs are printed as four upper-case
 * hex digits, so vendorId 0x00ab gives VID_00AB.
 */
#include "platform/usb/device_names.h"

#include "platform/win32/wtext.h"

namespace vxusb {

std::u16string MultiString(std::initializer_list<std::u16string_view> texts) {
  std::u16string joined;
  for (auto text : texts) {
    joined += text;
    joined += u'\0';
  }
  // The extra terminator ends the list: {u"A", u"B"} gives A\0B\0\0, and an empty list gives a
  // lone \0.
  joined += u'\0';
  return joined;
}

std::u16string GuidText(const GUID& guid) {
  // The GUID's fields come out in lower-case hex, with Data4 split after its first two bytes.
  return vxplat::Format(u"{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}", guid.Data1, guid.Data2, guid.Data3,
                        guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                        guid.Data4[6], guid.Data4[7]);
}

std::u16string UsbInterfacePath(USHORT vendorId, USHORT productId, std::u16string_view instance,
                                const GUID& interfaceClass) {
  return vxplat::Format(u"\\\\?\\USB#VID_%04X&PID_%04X#%s#%s", vendorId, productId, std::u16string(instance).c_str(),
                        GuidText(interfaceClass).c_str());
}

std::u16string UsbInstanceId(USHORT vendorId, USHORT productId, std::u16string_view instance) {
  return vxplat::Format(u"USB\\VID_%04X&PID_%04X\\%s", vendorId, productId, std::u16string(instance).c_str());
}

std::u16string UsbHardwareIds(USHORT vendorId, USHORT productId, USHORT release) {
  // The id with the release comes first, then the one without it.
  return MultiString({vxplat::Format(u"USB\\VID_%04X&PID_%04X&REV_%04X", vendorId, productId, release),
                      vxplat::Format(u"USB\\VID_%04X&PID_%04X", vendorId, productId)});
}

}  // namespace vxusb
