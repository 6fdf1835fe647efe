// A Vexor chip on the umockdev bus: the chip model that answers the simulated host's chips (the
// same firmware) behind the bus's control pipe, with faults a test switches on, and a record of
// every request that reached the bus.
//
//   UmockdevChip chip({.family = vxchip::Family::Vexor16, .bcdUSB = 0x0210});
//   bus.AddDevice(chip.Device(2), chip);
//   chip.FailNext(0xC0, 0xCF, BusFault::Stall());
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/usb/chip/chip_model.h"
#include "platform/usb/simulated_host.h"
#include "platform/usb/vexor_ids.h"
#include "tests/platform/usb/umockdev_bus.h"

namespace vxtest {

struct UmockdevChipSpec {
  vxchip::Family family = vxchip::Family::Vexor32;
  USHORT vendorId = vxusb::kMakerVendorId;
  std::optional<USHORT> productId;  // default: the family's
  USHORT bcdUSB = 0x0300;           // 0x0300 USB 3, 0x0210 USB 2
  ULONG firmwareVersion = 0x0105;
  UCHAR interfaces = 2;
  std::u16string serial = u"000000000001";
  std::optional<vxchip::Record> stored;
};

// How a request fails on the bus.
struct BusFault {
  enum class Kind { Timeout, Stall, Unplug, Short };
  Kind kind;
  std::size_t bytes = 0;  // Short: at most this many bytes move (host to device: the chip drops the request)

  static BusFault Timeout() { return {Kind::Timeout}; }
  static BusFault Stall() { return {Kind::Stall}; }
  static BusFault Unplug() { return {Kind::Unplug}; }
  static BusFault Short(std::size_t bytes) { return {Kind::Short, bytes}; }
};

class UmockdevChip : public UsbFunction {
 public:
  explicit UmockdevChip(const UmockdevChipSpec& spec = {});

  // The chip as plugged into `port`, with these kernel drivers bound to its interfaces.
  FakeUsbDevice Device(unsigned port, std::map<unsigned, std::string> kernelDrivers = {}) const;

  // The next `count` requests with this bmRequestType and bRequest fail.
  void FailNext(UCHAR requestType, UCHAR request, BusFault fault, unsigned count = 1);

  // Requests in the order they reached the chip (bus-side fields only: setup, data, descriptor,
  // ok, transferred). Device to host, `data` holds the bytes delivered.
  std::vector<vxusb::RecordedRequest> Requests() const;
  // Blocks until at least `count` requests have reached the chip (a request the chip does not
  // answer is then in flight).
  void WaitForRequests(std::size_t count) const;

  vxchip::Record ConfigurationAnswer() const;
  std::optional<vxchip::Record> StoredConfiguration() const;
  ULONG Register(ULONG address) const;

  ControlOutcome Control(std::span<const std::uint8_t, 8> setup, std::span<std::uint8_t> data) override;

 private:
  mutable std::mutex mutex_;  // guards everything below
  mutable std::condition_variable requested_;  // a request has reached the chip
  vxchip::ChipModel model_;
  std::map<std::pair<UCHAR, UCHAR>, std::pair<BusFault, unsigned>> faults_;
  std::vector<vxusb::RecordedRequest> requests_;
};

}  // namespace vxtest
