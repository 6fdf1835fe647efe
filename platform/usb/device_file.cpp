#include "platform/usb/device_file.h"

#include "platform/process/run_end.h"
#include "platform/usb/device_file_object.h"
#include "platform/usb/host_choice.h"
#include "platform/win32/last_error.h"

HANDLE CreateFileW(LPCWSTR fileName, DWORD, DWORD, void*, DWORD creationDisposition, DWORD flagsAndAttributes,
                   HANDLE) {
  if (!fileName || creationDisposition != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  // Checked before the host is asked, so that no device is opened once the run has ended.
  if (vxplat::RunEnded()) {
    SetLastError(ERROR_OPERATION_ABORTED);
    return INVALID_HANDLE_VALUE;
  }
  std::shared_ptr<vxusb::HostDevice> device;
  const vxusb::HostResult result = vxusb::CurrentHost().Open(fileName, device);
  if (!result.ok) {
    SetLastError(result.error);
    return INVALID_HANDLE_VALUE;
  }
  return vxplat::OpenHandle(std::make_shared<vxusb::DeviceFile>(std::move(device), flagsAndAttributes));
}
