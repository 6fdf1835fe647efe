// A USB bus inside umockdev's test bed, so that the libusb host runs over real libusb code paths.
// Each device gets the sysfs attributes the kernel would give it (bus 1, its port, device number,
// speed, its raw descriptors), an interface node for each interface of its configuration (with the
// "driver" link of a bound driver), and a device node whose usbdevfs ioctls a handler in this
// process answers: capabilities, interface claims and releases, kernel driver queries, detach and
// re-attach, and control URBs, which the device's UsbFunction (its firmware) answers. The handler
// runs on umockdev's own thread; everything here may be called from any thread.
//
// The program must run under umockdev-wrapper (CTest does so); Preloaded() tells.
//
// glib's headers stay inside umockdev_bus.cpp: they define TRUE and FALSE as macros, which clash
// with the constants of platform/win32/types.h, so no file includes both. This header includes
// neither.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vxtest {

// What a device does with one control transfer.
struct ControlOutcome {
  enum class Kind {
    Complete,  // the transfer ends with `length` bytes moved
    Stall,     // the device stalls the request
    NoAnswer,  // the device never answers: libusb's time-out ends the transfer
    Gone,      // the device has left the bus: this request and every later one fail with ENODEV
  };
  Kind kind = Kind::Complete;
  std::size_t length = 0;
};

// The device's side of the default control pipe.
class UsbFunction {
 public:
  virtual ~UsbFunction() = default;
  // `setup` holds the 8 bytes of the setup packet; `data` is the data stage, to be filled for a
  // device-to-host request.
  virtual ControlOutcome Control(std::span<const std::uint8_t, 8> setup, std::span<std::uint8_t> data) = 0;
};

struct FakeUsbDevice {
  unsigned port = 1;                      // port of bus 1's root hub: the sysfs name is "1-<port>"
  unsigned speedMbps = 5000;              // sysfs "speed": 480 for USB 2, 5000 for USB 3
  std::vector<std::uint8_t> descriptors;  // the device descriptor, then the configuration descriptor
  std::map<unsigned, std::string> kernelDrivers;  // bound when plugged in, by interface number
};

class UmockdevBus {
 public:
  UmockdevBus();
  ~UmockdevBus();
  UmockdevBus(const UmockdevBus&) = delete;
  UmockdevBus& operator=(const UmockdevBus&) = delete;

  // True when umockdev's preload library is in place (the program runs under umockdev-wrapper).
  static bool Preloaded();

  // Plugs in a device answered by `function`, which must outlive the bus; returns its device number.
  unsigned AddDevice(const FakeUsbDevice& device, UsbFunction& function);
  // Takes every permission off the device's node, as for a user the udev rule does not cover. The
  // calling thread loses the capability to override file permissions for the bus's lifetime, so
  // that this holds under root too.
  void DenyAccess(unsigned devnum);
  // Another program holds the interface: claims of it fail with EBUSY, and sysfs shows it bound to
  // "usbfs", as for a claim through the device file.
  void HoldInterface(unsigned devnum, unsigned interface);

  // What the node's interface ioctls did, in order: "claim 0", "release 0", "detach 0 usbhid",
  // "attach 0 usbhid".
  std::vector<std::string> Events(unsigned devnum) const;
  // The kernel driver bound to an interface now ("": none).
  std::string KernelDriver(unsigned devnum, unsigned interface) const;
  // How often the node was opened: libusb asks every device file it opens for usbdevfs's
  // capabilities first.
  unsigned Opens(unsigned devnum) const;
  // URBs submitted and not yet reaped (a finished test leaves none).
  std::size_t UrbsInFlight() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace vxtest
