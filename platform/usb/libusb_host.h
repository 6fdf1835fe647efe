// The host of real chips: the USB devices on this machine, reached through libusb-1.0.
//
// Listing. The interfaces of the Pyrene class are those of the present devices whose device
// descriptor carries one of the host's USB identities (usb_ids.h) and none of whose interfaces a
// kernel driver holds (kernel_drivers.h): such a device is its driver's, so it is left out without
// being opened, and a line on standard output gives its bus position and the driver, once while it
// stays held (the user may unbind it, see the README). Each listed device is named from where it
// is plugged in, so a chip keeps its names as long as it stays in the same port:
//   interface path  \\?\USB#VID_2B1E&PID_7E32#1-2.3#{2afdd907-dfa5-4d07-ba68-fc608637f28a}
//   instance id     USB\VID_2B1E&PID_7E32\1-2.3
//   hardware ids    USB\VID_2B1E&PID_7E32&REV_0300, then USB\VID_2B1E&PID_7E32
// where 1-2.3 is bus 1, port 2 of the root hub, port 3 of the hub behind it (the names of
// /sys/bus/usb/devices), and REV_ is the descriptor's bcdDevice. Device nodes are numbered by
// instance id in the order first seen, and keep their number while the host lives.
//
// Devices. A device file is an opened libusb device. An interface is claimed when its first
// WinUSB handle is made and released when its last one is freed; no kernel driver is ever detached,
// so a claim fails with ERROR_BUSY when a driver took the interface after the listing, as when
// another program holds it. Descriptors are read with
// GET_DESCRIPTOR on the bus, with WinUSB's default control time-out of 5000 ms; control transfers
// use the time-out of the handle's pipe 0 (PIPE_TRANSFER_TIMEOUT, 0 = none, as in libusb). Each
// call returns once its transfer has ended, so there is never a pending transfer to abort, and the
// data pipes carry none: their time-outs are kept by the WinUSB stand-in only. A read (device to
// host) still in flight when the run ends (run_end.h) is cancelled and fails with
// ERROR_OPERATION_ABORTED; a write is left to complete.
//
// Errors are Windows errors from the one table in libusb_errors.cpp.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/usb/device_host.h"
#include "platform/usb/usb_ids.h"

namespace vxusb {

inline constexpr DWORD kDefaultControlTimeoutMs = 5000;

// A host over a fresh libusb context that lists the devices with these identities. When libusb
// cannot reach the bus the host still works but finds no device, and `warning` says why.
std::unique_ptr<DeviceHost> MakeLibusbHost(std::vector<UsbId> ids, std::string& warning);

}  // namespace vxusb
