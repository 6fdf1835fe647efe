// The vendor requests on the default control pipe: chip registers, firmware version, and get, set
// and erase of the configuration record.
#include <algorithm>

#include "library/no_handle.h"
#include "library/pyrene.h"

namespace {

constexpr UCHAR kToHost = 0xC0;    // vendor request, data stage device to host
constexpr UCHAR kToDevice = 0x40;  // vendor request, data stage host to device
constexpr UCHAR kRegisterRequest = 0x03;
constexpr UCHAR kConfigurationRequest = 0xCF;
constexpr UCHAR kFirmwareVersionRequest = 0xF1;
constexpr USHORT kConfigurationGetValue = 0x0001;
constexpr ULONG kMaxRegisterChunk = 512;

static_assert(sizeof(VX_CHIP_CONFIGURATION) == 0x98);

// One synchronous transfer of setup.Length bytes on interface 0. FALSE with last error 0 counts as
// a success: the firmware's answer may end that way although the transfer went through. A context
// that a refresh closed because its device had gone has no interface left to send on.
VX_STATUS Transfer(VX_HANDLE handle, WINUSB_SETUP_PACKET setup, UCHAR* buffer, ULONG* transferred = nullptr) {
  if (!handle->IsOpen) return VX_DEVICE_NOT_CONNECTED;
  ULONG moved = 0;
  const BOOL ok = WinUsb_ControlTransfer(handle->InterfaceHandle, setup, buffer, setup.Length, &moved, nullptr);
  const VX_STATUS status = ok ? VX_OK : MapLastErrorToStatus();
  if (transferred) *transferred = moved;
  return status;
}

}  // namespace

VX_STATUS AccessChipRegister(VX_HANDLE handle, ULONG address, UCHAR* buffer, ULONG length, bool read) {
  if (IsNoHandle(handle) || !buffer) return VX_INVALID_PARAMETER;
  ULONG done = 0;
  ULONG current = address;
  while (done < length) {
    const ULONG chunk = std::min(length - done, kMaxRegisterChunk);
    const WINUSB_SETUP_PACKET setup{read ? kToHost : kToDevice, kRegisterRequest, static_cast<USHORT>(current >> 16),
                                    static_cast<USHORT>(current & 0xFFFF), static_cast<USHORT>(chunk)};
    ULONG moved = 0;
    const VX_STATUS status = Transfer(handle, setup, buffer + done, &moved);
    if (status != VX_OK) return status;
    if (moved == 0) return VX_IO_INCOMPLETE;
    // A count beyond the chunk would walk past the caller's buffer.
    moved = std::min(moved, chunk);
    done += moved;
    current += moved;
  }
  return VX_OK;
}

VX_STATUS VX_GetFirmwareVersion(VX_HANDLE handle, ULONG* version) {
  if (IsNoHandle(handle)) return VX_INVALID_HANDLE;
  if (!version) return VX_INVALID_PARAMETER;
  const WINUSB_SETUP_PACKET setup{kToHost, kFirmwareVersionRequest, 0, 0, sizeof(ULONG)};
  return Transfer(handle, setup, reinterpret_cast<UCHAR*>(version));
}

VX_STATUS VX_GetChipConfiguration(VX_HANDLE handle, VX_CHIP_CONFIGURATION* configuration) {
  if (IsNoHandle(handle)) return VX_INVALID_HANDLE;
  if (!configuration) return VX_INVALID_PARAMETER;
  const WINUSB_SETUP_PACKET setup{kToHost, kConfigurationRequest, kConfigurationGetValue, 0,
                                  sizeof(VX_CHIP_CONFIGURATION)};
  return Transfer(handle, setup, reinterpret_cast<UCHAR*>(configuration));
}

VX_STATUS VX_SetChipConfiguration(VX_HANDLE handle, VX_CHIP_CONFIGURATION* configuration) {
  if (IsNoHandle(handle)) return VX_INVALID_HANDLE;
  if (!configuration) {
    // Erase: the same request without a data stage.
    return Transfer(handle, {kToDevice, kConfigurationRequest, 0, 0, 0}, nullptr);
  }
  if (!CheckChipConfiguration(*configuration)) return VX_INVALID_PARAMETER;
  configuration->OptionalFeatureSupport &= static_cast<USHORT>(~VX_FEATURE_CLEARED_ON_SET);
  const WINUSB_SETUP_PACKET setup{kToDevice, kConfigurationRequest, 0, 0, sizeof(VX_CHIP_CONFIGURATION)};
  return Transfer(handle, setup, reinterpret_cast<UCHAR*>(configuration));
}
