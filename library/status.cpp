/*
 * Turns the calling thread's last Windows error into a VX status by searching a fixed table of
 * pairs from the top. An error not in the table gives VX_OTHER_ERROR. Two errors share
 * VX_DEVICE_NOT_CONNECTED, and the COM result E_NOINTERFACE is matched by its 32-bit value.
 */
#include <array>

#include "library/pyrene.h"
#include "platform/win32/last_error.h"

namespace {

struct ErrorToStatus {
  DWORD error;
  VX_STATUS status;
};

// Windows errors (compared as unsigned 32-bit values) and the status each one gives.
constexpr std::array<ErrorToStatus, 16> kStatusTable{{
    {ERROR_SUCCESS, VX_OK},
    {ERROR_INVALID_HANDLE, VX_INVALID_HANDLE},
    {ERROR_NOT_ENOUGH_MEMORY, VX_NOT_ENOUGH_MEMORY},
    {ERROR_HANDLE_EOF, VX_HANDLE_EOF},
    {ERROR_DEV_NOT_EXIST, VX_DEVICE_NOT_CONNECTED},
    {ERROR_INVALID_PARAMETER, VX_INVALID_PARAMETER},
    {ERROR_SEM_TIMEOUT, VX_TIMEOUT},
    {ERROR_BUSY, VX_BUSY},
    {ERROR_NO_MORE_ITEMS, VX_NO_MORE_ITEMS},
    {ERROR_OPERATION_ABORTED, VX_OPERATION_ABORTED},
    {ERROR_IO_INCOMPLETE, VX_IO_INCOMPLETE},
    {ERROR_IO_PENDING, VX_IO_PENDING},
    {ERROR_DEVICE_NOT_CONNECTED, VX_DEVICE_NOT_CONNECTED},
    {ERROR_BAD_DEVICE, VX_BAD_DEVICE},
    {ERROR_NO_SYSTEM_RESOURCES, VX_NO_SYSTEM_RESOURCES},
    {static_cast<DWORD>(E_NOINTERFACE), VX_BAD_DEVICE},
}};

}  // namespace

VX_STATUS MapLastErrorToStatus() {
  const DWORD error = GetLastError();
  // Each error appears once in the table, so row order does not change the result.
  for (const ErrorToStatus& row : kStatusTable) {
    if (row.error == error) return row.status;
  }
  return VX_OTHER_ERROR;
}
