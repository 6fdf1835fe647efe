// The host of the chips on this machine's USB, used when VEXOR_SIMULATION is unset.
#pragma once

#include <memory>
#include <string>

#include "platform/usb/device_host.h"

namespace vxusb {

// Null with a one-line reason in `error` when the host cannot be set up from its settings.
std::unique_ptr<DeviceHost> MakeSystemHost(std::string& error);

}  // namespace vxusb
