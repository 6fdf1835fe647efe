/*
 * Builds the libusb host from the family's identities plus any pairs parsed from VEXOR_USB_IDS; a
 * bad list gives null, while a host warning only goes to standard error.
 */
#include <cstdio>
#include <cstdlib>

#include "platform/usb/libusb_host.h"
#include "platform/usb/system_host.h"

namespace vxusb {

std::unique_ptr<DeviceHost> MakeSystemHost(std::string& error) {
  std::vector<UsbId> ids = FamilyUsbIds();
  const char* extra = std::getenv(kUsbIdsVariable);
  if (extra && !ParseUsbIds(extra, ids, error)) return nullptr;
  std::string warning;
  auto host = MakeLibusbHost(std::move(ids), warning);
  if (!warning.empty()) std::fprintf(stderr, "%s\n", warning.c_str());
  return host;
}

}  // namespace vxusb
