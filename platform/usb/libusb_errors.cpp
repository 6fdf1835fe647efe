#include "platform/usb/libusb_errors.h"

#include <libusb.h>

namespace vxusb {

// libusb                        Windows error                 the device library's status
// LIBUSB_SUCCESS                ERROR_SUCCESS                 VX_OK
// LIBUSB_ERROR_TIMEOUT          ERROR_SEM_TIMEOUT             VX_TIMEOUT
// LIBUSB_ERROR_NO_DEVICE        ERROR_DEVICE_NOT_CONNECTED    VX_DEVICE_NOT_CONNECTED (unplugged)
// LIBUSB_ERROR_PIPE             ERROR_GEN_FAILURE             VX_OTHER_ERROR (a stall, as WinUSB reports it)
// LIBUSB_ERROR_ACCESS           ERROR_ACCESS_DENIED           VX_OTHER_ERROR (no permission on the node)
// LIBUSB_ERROR_BUSY             ERROR_BUSY                    VX_BUSY (another program holds the interface)
// LIBUSB_ERROR_NO_MEM           ERROR_NOT_ENOUGH_MEMORY       VX_NOT_ENOUGH_MEMORY
// LIBUSB_ERROR_INVALID_PARAM    ERROR_INVALID_PARAMETER       VX_INVALID_PARAMETER
// LIBUSB_ERROR_INTERRUPTED      ERROR_OPERATION_ABORTED       VX_OPERATION_ABORTED
// LIBUSB_ERROR_NOT_FOUND        ERROR_NOT_FOUND               VX_OTHER_ERROR
// LIBUSB_ERROR_OVERFLOW         ERROR_INSUFFICIENT_BUFFER     VX_OTHER_ERROR (the device sent too much)
// LIBUSB_ERROR_NOT_SUPPORTED    ERROR_NOT_SUPPORTED           VX_OTHER_ERROR
// LIBUSB_ERROR_IO, _OTHER, any other value: ERROR_GEN_FAILURE, VX_OTHER_ERROR
DWORD WindowsErrorFromLibusb(int libusbError) {
  switch (libusbError) {
    case LIBUSB_SUCCESS: return ERROR_SUCCESS;
    case LIBUSB_ERROR_TIMEOUT: return ERROR_SEM_TIMEOUT;
    case LIBUSB_ERROR_NO_DEVICE: return ERROR_DEVICE_NOT_CONNECTED;
    case LIBUSB_ERROR_PIPE: return ERROR_GEN_FAILURE;
    case LIBUSB_ERROR_ACCESS: return ERROR_ACCESS_DENIED;
    case LIBUSB_ERROR_BUSY: return ERROR_BUSY;
    case LIBUSB_ERROR_NO_MEM: return ERROR_NOT_ENOUGH_MEMORY;
    case LIBUSB_ERROR_INVALID_PARAM: return ERROR_INVALID_PARAMETER;
    case LIBUSB_ERROR_INTERRUPTED: return ERROR_OPERATION_ABORTED;
    case LIBUSB_ERROR_NOT_FOUND: return ERROR_NOT_FOUND;
    case LIBUSB_ERROR_OVERFLOW: return ERROR_INSUFFICIENT_BUFFER;
    case LIBUSB_ERROR_NOT_SUPPORTED: return ERROR_NOT_SUPPORTED;
    default: return ERROR_GEN_FAILURE;
  }
}

int LibusbErrorFromTransferStatus(int status) {
  switch (status) {
    case LIBUSB_TRANSFER_TIMED_OUT: return LIBUSB_ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_STALL: return LIBUSB_ERROR_PIPE;
    case LIBUSB_TRANSFER_NO_DEVICE: return LIBUSB_ERROR_NO_DEVICE;
    case LIBUSB_TRANSFER_OVERFLOW: return LIBUSB_ERROR_OVERFLOW;
    case LIBUSB_TRANSFER_CANCELLED: return LIBUSB_ERROR_INTERRUPTED;
    default: return LIBUSB_ERROR_IO;
  }
}

}  // namespace vxusb
