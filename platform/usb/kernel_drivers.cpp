#include "platform/usb/kernel_drivers.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>

namespace vxusb {
namespace {

// Every USB device and interface, each a link to its place in /sys/devices; an interface bound to a
// driver has a "driver" link to /sys/bus/usb/drivers/<name>.
constexpr const char* kUsbDevices = "/sys/bus/usb/devices";
// The name sysfs gives the binding of a claim made through a device file (usbfs).
constexpr std::string_view kClaimedThroughDeviceFile = "usbfs";

std::optional<std::string> DriverOf(const std::string& interface) {
  const std::string link = std::string(kUsbDevices) + "/" + interface + "/driver";
  char target[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
  if (length <= 0) return std::nullopt;  // no driver bound (or nothing to read)
  const std::string_view path(target, static_cast<std::size_t>(length));
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

std::optional<HeldInterface> KernelDriverHolding(std::string_view location) {
  DIR* folder = ::opendir(kUsbDevices);
  if (!folder) return std::nullopt;
  const std::string prefix = std::string(location) + ":";
  std::optional<HeldInterface> held;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (!name.starts_with(prefix) || (held && name >= held->interface)) continue;
    std::optional<std::string> driver = DriverOf(std::string(name));
    if (driver && *driver != kClaimedThroughDeviceFile) held = HeldInterface{std::string(name), std::move(*driver)};
  }
  ::closedir(folder);
  return held;
}

}  // namespace vxusb
