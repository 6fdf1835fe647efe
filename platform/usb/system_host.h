// The host of the chips on this machine's USB, used when VEXOR_SIMULATION is unset or "none": the
// libusb host (libusb_host.h) over the identities of usb_ids.h, or, in a build without it (CMake
// option VX_LIBUSB_HOST off), a host that finds no chip.
#pragma once

#include <memory>
#include <string>

#include "platform/usb/device_host.h"

namespace vxusb {

// Null with a one-line reason in `error` when the host cannot be set up from its settings: a
// malformed VEXOR_USB_IDS, refused whole. A bus that cannot be reached is no such reason: the
// host then finds no chip, and says why on standard error.
std::unique_ptr<DeviceHost> MakeSystemHost(std::string& error);

}  // namespace vxusb
