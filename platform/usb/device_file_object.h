// The kernel object behind a device file handle: the host's opened device. Closing the last
// handle closes the device on its host.
#pragma once

#include <memory>

#include "platform/usb/device_host.h"
#include "platform/win32/handles.h"

namespace vxusb {

class DeviceFile : public vxplat::KernelObject {
 public:
  DeviceFile(std::shared_ptr<HostDevice> device, DWORD flagsAndAttributes)
      : device_(std::move(device)), flags_(flagsAndAttributes) {}
  ~DeviceFile() override { device_->Close(); }
  DeviceFile(const DeviceFile&) = delete;
  DeviceFile& operator=(const DeviceFile&) = delete;

  HostDevice& Device() const { return *device_; }
  DWORD Flags() const { return flags_; }

 private:
  std::shared_ptr<HostDevice> device_;
  DWORD flags_;
};

}  // namespace vxusb
