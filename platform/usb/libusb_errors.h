// The one table from libusb's error codes to the Windows errors that the libusb host reports
// through the WinUSB stand-in (and that the device library maps to its status codes).
#pragma once

#include "platform/win32/types.h"

namespace vxusb {

// The Windows error for a libusb result (a negative LIBUSB_ERROR_* code); see the table in
// libusb_errors.cpp. ERROR_GEN_FAILURE for anything the table does not list.
DWORD WindowsErrorFromLibusb(int libusbError);

// The libusb error for how an asynchronous transfer ended (a libusb_transfer_status other than
// LIBUSB_TRANSFER_COMPLETED): the one libusb's synchronous calls give, except that a transfer
// cancelled by its sender is LIBUSB_ERROR_INTERRUPTED (ERROR_OPERATION_ABORTED).
int LibusbErrorFromTransferStatus(int status);

}  // namespace vxusb
