#include "platform/usb/system_host.h"

namespace vxusb {
namespace {

// Built without the libusb host: no bus is reached, no interface is present, so no chip is found.
class NoChipsHost : public DeviceHost {
 public:
  CONFIGRET ListInterfacePaths(const GUID&, std::u16string_view, std::vector<std::u16string>& paths) override {
    paths.clear();
    return CR_SUCCESS;
  }
  CONFIGRET GetInstanceId(std::u16string_view, std::u16string&) override { return CR_NO_SUCH_DEVICE_INTERFACE; }
  CONFIGRET LocateDeviceNode(std::u16string_view, DEVINST&) override { return CR_NO_SUCH_DEVNODE; }
  CONFIGRET GetHardwareIds(DEVINST, std::u16string&) override { return CR_NO_SUCH_DEVNODE; }
  HostResult Open(std::u16string_view, std::shared_ptr<HostDevice>&) override {
    return HostResult::Failure(ERROR_FILE_NOT_FOUND);
  }
};

}  // namespace

std::unique_ptr<DeviceHost> MakeSystemHost(std::string&) { return std::make_unique<NoChipsHost>(); }

}  // namespace vxusb
