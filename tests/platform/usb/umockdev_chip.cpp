/*
 * Puts the chip model behind the umockdev bus's control pipe, so that libusb talks to the same
 * firmware the simulated host uses. Settings turns a test's spec into the model's settings, Device
 * derives the sysfs picture (speed and raw descriptors) from the configuration in force, and
 * Control handles each setup packet that umockdev's thread hands over. Control first consumes an
 * armed fault for the packet's (bmRequestType, bRequest) pair, then either fails the transfer or
 * lets the model answer, and finally records the request and wakes any waiter. One mutex guards
 * the model, the armed faults and the record, because Control runs on umockdev's thread while the
 * test reads from its own.
 */
#include "tests/platform/usb/umockdev_chip.h"

#include <algorithm>
#include <cstring>

#include "platform/usb/chip/chip_descriptors.h"

namespace vxtest {
namespace {

// Copies the spec field by field; only the product id and the factory record are derived rather
// than copied.
vxchip::ChipSettings Settings(const UmockdevChipSpec& spec) {
  // With no product id given, a Vexor32 spec takes kVexor32ProductId and every other family takes
  // the Vexor16 one.
  const USHORT productId = spec.productId.value_or(
      spec.family == vxchip::Family::Vexor32 ? vxusb::kVexor32ProductId : vxusb::kVexor16ProductId);
  vxchip::ChipSettings settings;
  settings.family = spec.family;
  settings.bcdUSB = spec.bcdUSB;
  settings.firmwareVersion = spec.firmwareVersion;
  settings.interfaces = spec.interfaces;
  // The factory record is built from the vendor id, the chosen product id and the serial, so a
  // spec that changes any of them changes what the chip reports as its identity.
  settings.factory = vxchip::MakeFactoryRecord(spec.vendorId, productId, spec.serial);
  settings.stored = spec.stored;
  return settings;
}

}  // namespace

UmockdevChip::UmockdevChip(const UmockdevChipSpec& spec) : model_(Settings(spec)) {}

// The descriptors are taken from the record the model reports as in force at the moment of the
// call, so a device built later can show a different configuration.
FakeUsbDevice UmockdevChip::Device(unsigned port, std::map<unsigned, std::string> kernelDrivers) const {
  std::lock_guard lock(mutex_);
  const vxchip::Record inForce = model_.ConfigurationInForce();
  FakeUsbDevice device;
  device.port = port;
  // Any bcdUSB of 0x0300 or above gives 5000 Mbps; 0x0210, for example, gives 480.
  device.speedMbps = model_.Settings().bcdUSB >= 0x0300 ? 5000 : 480;
  device.descriptors = vxchip::DeviceDescriptor(inForce, model_.Bus());
  const auto configuration = vxchip::ConfigurationDescriptor(inForce, model_.Bus());
  // FakeUsbDevice wants the device descriptor followed by the configuration descriptor in one
  // buffer, so the second is appended to the first.
  device.descriptors.insert(device.descriptors.end(), configuration.begin(), configuration.end());
  device.kernelDrivers = std::move(kernelDrivers);
  return device;
}

void UmockdevChip::FailNext(UCHAR requestType, UCHAR request, BusFault fault, unsigned count) {
  std::lock_guard lock(mutex_);
  // Arming the same request pair again replaces the earlier fault together with its remaining
  // count; the two are never combined.
  faults_.insert_or_assign({requestType, request}, std::make_pair(fault, count));
}

std::vector<vxusb::RecordedRequest> UmockdevChip::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void UmockdevChip::WaitForRequests(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // Woken by the notify_all at the end of Control; the predicate also covers requests that arrived
  // before the wait began.
  requested_.wait(lock, [&] { return requests_.size() >= count; });
}

vxchip::Record UmockdevChip::ConfigurationAnswer() const {
  std::lock_guard lock(mutex_);
  return model_.ConfigurationAnswer();
}

std::optional<vxchip::Record> UmockdevChip::StoredConfiguration() const {
  std::lock_guard lock(mutex_);
  return model_.StoredConfiguration();
}

ULONG UmockdevChip::Register(ULONG address) const {
  std::lock_guard lock(mutex_);
  return model_.Register(address);
}

// Holds the mutex for the whole request, so a test's accessors never see a request that has been
// counted but not yet recorded.
ControlOutcome UmockdevChip::Control(std::span<const std::uint8_t, 8> setup, std::span<std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  WINUSB_SETUP_PACKET packet;
  // Copies the 8 raw setup bytes into the packet structure the model expects.
  std::memcpy(&packet, setup.data(), sizeof packet);
  // Bit 7 of bmRequestType gives the direction: 0xC0 goes to the host, 0x40 goes to the device.
  const bool toHost = (packet.RequestType & 0x80) != 0;
  vxusb::RecordedRequest record;
  std::copy(setup.begin(), setup.end(), record.setup.begin());
  // Only a standard device-to-host GET_DESCRIPTOR (0x80, 0x06) is marked as a descriptor request.
  record.descriptor = packet.RequestType == 0x80 && packet.Request == 0x06;
  // Host-to-device data is recorded as sent before the outcome is known, so a write that fails
  // still shows what the host offered.
  if (!toHost) record.data.assign(data.begin(), data.end());

  std::optional<BusFault> fault;
  auto armed = faults_.find({packet.RequestType, packet.Request});
  // An entry whose count has reached zero stays in the map but no longer fires.
  if (armed != faults_.end() && armed->second.second > 0) {
    fault = armed->second.first;
    --armed->second.second;
  }

  ControlOutcome outcome;
  if (fault && fault->kind == BusFault::Kind::Timeout) {
    outcome.kind = ControlOutcome::Kind::NoAnswer;
  } else if (fault && fault->kind == BusFault::Kind::Stall) {
    outcome.kind = ControlOutcome::Kind::Stall;
  } else if (fault && fault->kind == BusFault::Kind::Unplug) {
    outcome.kind = ControlOutcome::Kind::Gone;
  } else if (fault && !toHost) {
    outcome.length = std::min(fault->bytes, data.size());  // an incomplete data stage: the chip drops it
  } else {
    // The chip answers into a stage of its own: only the bytes it delivers reach the host's buffer.
    std::vector<std::uint8_t> stage(data.begin(), data.end());
    // The model writes into its own copy of the stage, so bytes past what it delivers never reach
    // the host's buffer.
    const vxchip::Reply reply = model_.Control(packet, stage);
    outcome.kind = reply.stall ? ControlOutcome::Kind::Stall : ControlOutcome::Kind::Complete;
    // A Short fault on a read caps the length at whichever is smaller: Short(10) on a 152-byte
    // answer delivers 10 bytes, while Short(500) delivers all 152.
    outcome.length = fault ? std::min<std::size_t>(fault->bytes, reply.length) : reply.length;
    // A stall copies nothing, so the host's buffer keeps its earlier contents.
    if (toHost && !reply.stall) std::copy_n(stage.begin(), outcome.length, data.begin());
  }
  // Only a Complete outcome counts as ok; a stall, a missing answer or a vanished device all
  // record 0 bytes transferred.
  record.ok = outcome.kind == ControlOutcome::Kind::Complete;
  record.transferred = static_cast<ULONG>(record.ok ? outcome.length : 0);
  // For a read, the record keeps only the bytes actually delivered; for a write it keeps the data
  // recorded earlier.
  if (toHost) record.data.assign(data.begin(), data.begin() + record.transferred);
  requests_.push_back(std::move(record));
  requested_.notify_all();
  return outcome;
}

}  // namespace vxtest
