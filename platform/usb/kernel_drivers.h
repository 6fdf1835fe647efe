// Which kernel driver holds an interface of a USB device, as sysfs publishes it: known without
// opening the device or sending it anything, and whatever the user may do with its device file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vxusb {

struct HeldInterface {
  std::string interface;  // its sysfs name: "1-2.3:1.0" (device, configuration, interface number)
  std::string driver;     // the kernel driver bound to it: "usb-storage"
};

// The first interface (by name) of the device at `location` that a kernel driver holds. `location`
// is the device's bus and port chain as sysfs names it ("1-2.3"; "1-0" for a root hub, whose
// interfaces sysfs names so too). None when no driver holds one, or sysfs cannot tell. "usbfs" is
// no kernel driver: it stands for a claim made through the device file, by this program or another.
std::optional<HeldInterface> KernelDriverHolding(std::string_view location);

}  // namespace vxusb
