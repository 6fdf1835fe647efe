#include "platform/usb/libusb_host.h"

#include <libusb.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/process/run_end.h"
#include "platform/process/trace_notes.h"
#include "platform/usb/device_names.h"
#include "platform/usb/kernel_drivers.h"
#include "platform/usb/libusb_errors.h"
#include "platform/usb/vexor_ids.h"
#include "platform/win32/wtext.h"

namespace vxusb {
namespace {

using Context = std::shared_ptr<libusb_context>;

// Bus numbers and port chains are at most 7 deep (USB 3.0, 10.1.2).
constexpr int kMaxPortDepth = 7;
// bmRequestType of GET_DESCRIPTOR: standard request to the device, data from device to host.
constexpr UCHAR kStandardDeviceIn = 0x80;

HostResult Failed(int libusbError) { return HostResult::Failure(WindowsErrorFromLibusb(libusbError)); }

bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && _wcsnicmp(a.data(), b.data(), a.size()) == 0;
}

// One present device of the class, with its names.
struct Present {
  libusb_device* device = nullptr;  // referenced by the Enumeration it came from
  USHORT vendorId = 0;
  USHORT productId = 0;
  USHORT release = 0;
  std::u16string instanceId;
  std::u16string interfacePath;
};

// A device of the class that a kernel driver holds: not listed, and why.
struct Held {
  USHORT vendorId = 0;
  USHORT productId = 0;
  std::string location;
  HeldInterface interface;
};

// "1-2.3": the bus, then the port chain from the root hub ("1-0" for a root hub itself).
std::string Location(libusb_device* device) {
  uint8_t ports[kMaxPortDepth];
  const int depth = libusb_get_port_numbers(device, ports, kMaxPortDepth);
  std::string location = std::to_string(libusb_get_bus_number(device)) + "-";
  if (depth <= 0) return location + "0";
  for (int i = 0; i < depth; ++i) {
    if (i > 0) location += '.';
    location += std::to_string(ports[i]);
  }
  return location;
}

// The devices of the class present now; holds libusb's list (and so the devices) while it lives.
// A device whose interface a kernel driver holds belongs to that driver, not to this program: it is
// left out, so that nothing here ever opens it, sends it a request or takes it from its driver.
class Enumeration {
 public:
  Enumeration(libusb_context* context, const std::vector<UsbId>& ids) {
    if (!context) return;
    const ssize_t count = libusb_get_device_list(context, &list_);
    for (ssize_t i = 0; i < count; ++i) {
      libusb_device_descriptor descriptor{};
      if (libusb_get_device_descriptor(list_[i], &descriptor) != LIBUSB_SUCCESS) continue;
      const UsbId id{descriptor.idVendor, descriptor.idProduct};
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
      Present present;
      present.device = list_[i];
      present.vendorId = descriptor.idVendor;
      present.productId = descriptor.idProduct;
      present.release = descriptor.bcdDevice;
      const std::string location = Location(list_[i]);
      if (std::optional<HeldInterface> interface = KernelDriverHolding(location)) {
        held_.push_back({id.vendorId, id.productId, location, std::move(*interface)});
        continue;
      }
      const std::u16string name = vxplat::FromUtf8(location);
      present.instanceId = UsbInstanceId(id.vendorId, id.productId, name);
      present.interfacePath = UsbInterfacePath(id.vendorId, id.productId, name, kPyreneInterfaceClass);
      devices_.push_back(std::move(present));
    }
  }
  ~Enumeration() {
    if (list_) libusb_free_device_list(list_, 1);
  }
  Enumeration(const Enumeration&) = delete;
  Enumeration& operator=(const Enumeration&) = delete;

  const std::vector<Present>& Devices() const { return devices_; }
  const std::vector<Held>& HeldByDrivers() const { return held_; }

  const Present* FindPath(std::u16string_view path) const {
    for (const auto& present : devices_) {
      if (SameText(present.interfacePath, path)) return &present;
    }
    return nullptr;
  }
  const Present* FindInstance(std::u16string_view instanceId) const {
    for (const auto& present : devices_) {
      if (SameText(present.instanceId, instanceId)) return &present;
    }
    return nullptr;
  }

 private:
  libusb_device** list_ = nullptr;
  std::vector<Present> devices_;
  std::vector<Held> held_;
};

// An opened device: the libusb handle and its interface claims.
class LibusbDevice : public HostDevice {
 public:
  LibusbDevice(Context context, libusb_device_handle* handle, UCHAR interfaceCount)
      : context_(std::move(context)), handle_(handle), interfaceCount_(interfaceCount) {}
  ~LibusbDevice() override { Close(); }
  LibusbDevice(const LibusbDevice&) = delete;
  LibusbDevice& operator=(const LibusbDevice&) = delete;

  HostResult ClaimInterface(UCHAR number) override {
    std::lock_guard lock(mutex_);
    if (!handle_) return HostResult::Failure(ERROR_INVALID_HANDLE);
    if (number >= interfaceCount_) return HostResult::Failure(ERROR_NO_MORE_ITEMS);
    int& claims = claims_[number];
    if (claims > 0) {
      ++claims;
      return HostResult::Success();
    }
    // A kernel driver bound since the listing keeps the interface: the claim fails with "busy".
    const int claimed = libusb_claim_interface(handle_, number);
    if (claimed != LIBUSB_SUCCESS) {
      claims_.erase(number);
      return Failed(claimed);
    }
    claims = 1;
    return HostResult::Success();
  }

  void ReleaseInterface(UCHAR number) override {
    std::lock_guard lock(mutex_);
    auto it = claims_.find(number);
    if (!handle_ || it == claims_.end()) return;
    if (--it->second > 0) return;
    claims_.erase(it);
    libusb_release_interface(handle_, number);
  }

  HostResult GetDescriptor(UCHAR type, UCHAR index, USHORT languageId, std::span<UCHAR> buffer) override {
    const auto length = static_cast<uint16_t>(std::min<std::size_t>(buffer.size(), 0xFFFF));
    return Transfer(kStandardDeviceIn, LIBUSB_REQUEST_GET_DESCRIPTOR, static_cast<uint16_t>(type << 8 | index),
                    languageId, buffer.first(length), kDefaultControlTimeoutMs);
  }

  HostResult ControlTransfer(UCHAR, const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data,
                             DWORD timeoutMs) override {
    return Transfer(setup.RequestType, setup.Request, setup.Value, setup.Index, data, timeoutMs);
  }

  HostResult SetPipeTimeout(UCHAR, UCHAR, DWORD) override { return Live(); }
  HostResult AbortPipe(UCHAR, UCHAR) override { return Live(); }

  void Close() override {
    std::lock_guard lock(mutex_);
    if (!handle_) return;
    for (const auto& [number, claims] : claims_) libusb_release_interface(handle_, number);
    claims_.clear();
    libusb_close(handle_);
    handle_ = nullptr;
  }

 private:
  HostResult Live() {
    std::lock_guard lock(mutex_);
    return handle_ ? HostResult::Success() : HostResult::Failure(ERROR_INVALID_HANDLE);
  }

  // wLength is the data stage's size, so that is exactly setup.Length bytes. The transfer is
  // asynchronous so that it can be given up: a read still in flight when the run ends (run_end.h)
  // is cancelled and fails with ERROR_OPERATION_ABORTED, instead of holding the close for its
  // time-out; a write is left to complete or time out, so that the chip holds the old record or
  // the new one.
  HostResult Transfer(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, std::span<UCHAR> data,
                      DWORD timeoutMs) {
    libusb_device_handle* handle;
    {
      std::lock_guard lock(mutex_);
      handle = handle_;
    }
    if (!handle) return HostResult::Failure(ERROR_INVALID_HANDLE);
    const bool toHost = (requestType & LIBUSB_ENDPOINT_IN) != 0;
    std::vector<unsigned char> stage(LIBUSB_CONTROL_SETUP_SIZE + data.size());
    libusb_fill_control_setup(stage.data(), requestType, request, value, index, static_cast<uint16_t>(data.size()));
    if (!toHost) std::copy(data.begin(), data.end(), stage.begin() + LIBUSB_CONTROL_SETUP_SIZE);
    const std::unique_ptr<libusb_transfer, void (*)(libusb_transfer*)> transfer(libusb_alloc_transfer(0),
                                                                                &libusb_free_transfer);
    if (!transfer) return Failed(LIBUSB_ERROR_NO_MEM);
    int completed = 0;
    libusb_fill_control_transfer(
        transfer.get(), handle, stage.data(), [](libusb_transfer* done) { *static_cast<int*>(done->user_data) = 1; },
        &completed, timeoutMs);
    const int submitted = libusb_submit_transfer(transfer.get());
    if (submitted != LIBUSB_SUCCESS) return Failed(submitted);
    std::optional<vxplat::RunEndWatch> cancelAtRunEnd;
    if (toHost) {
      cancelAtRunEnd.emplace([t = transfer.get()] { libusb_cancel_transfer(t); });
      if (vxplat::RunEnded()) libusb_cancel_transfer(transfer.get());  // it ended before the watch
    }
    while (!completed) {
      const int handled = libusb_handle_events_completed(context_.get(), &completed);
      // An event loop that fails ends the transfer, as libusb's synchronous calls do.
      if (handled < 0 && handled != LIBUSB_ERROR_INTERRUPTED) libusb_cancel_transfer(transfer.get());
    }
    cancelAtRunEnd.reset();
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED) return Failed(LibusbErrorFromTransferStatus(transfer->status));
    const auto moved = static_cast<std::size_t>(transfer->actual_length);
    if (toHost) std::copy_n(stage.begin() + LIBUSB_CONTROL_SETUP_SIZE, moved, data.begin());
    return HostResult::Success(static_cast<ULONG>(moved));
  }

  Context context_;  // kept alive while the device is open
  std::mutex mutex_;  // guards the two below
  libusb_device_handle* handle_;
  std::map<UCHAR, int> claims_;  // interface → WinUSB handles that hold it
  const UCHAR interfaceCount_;
};

class LibusbHost : public DeviceHost {
 public:
  LibusbHost(Context context, std::vector<UsbId> ids) : context_(std::move(context)), ids_(std::move(ids)) {}

  CONFIGRET ListInterfacePaths(const GUID& interfaceClass, std::u16string_view deviceId,
                               std::vector<std::u16string>& paths) override {
    paths.clear();
    if (interfaceClass != kPyreneInterfaceClass) return CR_SUCCESS;
    const Enumeration present(context_.get(), ids_);
    ReportHeld(present.HeldByDrivers());
    for (const auto& device : present.Devices()) {
      if (deviceId.empty() || SameText(device.instanceId, deviceId)) paths.push_back(device.interfacePath);
    }
    return CR_SUCCESS;
  }

  CONFIGRET GetInstanceId(std::u16string_view interfacePath, std::u16string& instanceId) override {
    const Enumeration present(context_.get(), ids_);
    const Present* device = present.FindPath(interfacePath);
    if (!device) return CR_NO_SUCH_DEVICE_INTERFACE;
    instanceId = device->instanceId;
    return CR_SUCCESS;
  }

  CONFIGRET LocateDeviceNode(std::u16string_view instanceId, DEVINST& node) override {
    const Enumeration present(context_.get(), ids_);
    const Present* device = present.FindInstance(instanceId);
    if (!device) return CR_NO_SUCH_DEVNODE;
    std::lock_guard lock(mutex_);
    auto [it, added] = nodes_.try_emplace(device->instanceId, nextNode_);
    if (added) ++nextNode_;
    node = it->second;
    return CR_SUCCESS;
  }

  CONFIGRET GetHardwareIds(DEVINST node, std::u16string& multiString) override {
    std::u16string instanceId;
    {
      std::lock_guard lock(mutex_);
      for (const auto& [id, number] : nodes_) {
        if (number == node) instanceId = id;
      }
    }
    if (instanceId.empty()) return CR_NO_SUCH_DEVNODE;
    const Enumeration present(context_.get(), ids_);
    const Present* device = present.FindInstance(instanceId);
    if (!device) return CR_NO_SUCH_DEVNODE;
    multiString = UsbHardwareIds(device->vendorId, device->productId, device->release);
    return CR_SUCCESS;
  }

  HostResult Open(std::u16string_view interfacePath, std::shared_ptr<HostDevice>& device) override {
    const Enumeration present(context_.get(), ids_);
    const Present* found = present.FindPath(interfacePath);
    if (!found) return HostResult::Failure(ERROR_FILE_NOT_FOUND);
    libusb_device_handle* handle = nullptr;
    const int opened = libusb_open(found->device, &handle);
    if (opened != LIBUSB_SUCCESS) return Failed(opened);
    // Interfaces beyond the active configuration's cannot be claimed; an unconfigured device has only
    // interface 0 to offer (and its claim then fails in libusb).
    UCHAR interfaces = 1;
    libusb_config_descriptor* configuration = nullptr;
    if (libusb_get_active_config_descriptor(found->device, &configuration) == LIBUSB_SUCCESS) {
      interfaces = std::max<UCHAR>(configuration->bNumInterfaces, 1);
      libusb_free_config_descriptor(configuration);
    }
    device = std::make_shared<LibusbDevice>(context_, handle, interfaces);
    return HostResult::Success();
  }

 private:
  // Tells in a trace note (the program's trace lines once its logger runs) why a device of the class
  // is missing from the list. Said when a listing first finds the device held, not at every listing
  // of a scan.
  void ReportHeld(const std::vector<Held>& held) {
    std::set<std::u16string> lines;
    for (const Held& device : held) {
      lines.insert(vxplat::Format(u"USB device %s (VID_%04X&PID_%04X) is not listed: the kernel driver %s holds its "
                                  u"interface %s",
                                  vxplat::FromUtf8(device.location).c_str(), unsigned{device.vendorId},
                                  unsigned{device.productId}, vxplat::FromUtf8(device.interface.driver).c_str(),
                                  vxplat::FromUtf8(device.interface.interface).c_str()));
    }
    std::vector<std::u16string> news;
    {
      std::lock_guard lock(mutex_);
      for (const auto& line : lines) {
        if (!reportedHeld_.contains(line)) news.push_back(line);
      }
      reportedHeld_ = std::move(lines);
    }
    for (const auto& line : news) vxplat::TraceNote(line.c_str());
  }

  Context context_;  // null when the bus cannot be reached
  const std::vector<UsbId> ids_;
  std::mutex mutex_;  // guards the three below
  std::map<std::u16string, DEVINST> nodes_;
  DEVINST nextNode_ = 0x2001;
  std::set<std::u16string> reportedHeld_;  // the lines of the devices held at the last listing
};

}  // namespace

std::unique_ptr<DeviceHost> MakeLibusbHost(std::vector<UsbId> ids, std::string& warning) {
  libusb_context* raw = nullptr;
  const int result = libusb_init(&raw);
  Context context;
  if (result == LIBUSB_SUCCESS) {
    context.reset(raw, libusb_exit);
  } else {
    warning = std::string("libusb cannot reach the USB bus (") + libusb_error_name(result) + "): no chip will be found";
  }
  return std::make_unique<LibusbHost>(std::move(context), std::move(ids));
}

}  // namespace vxusb
