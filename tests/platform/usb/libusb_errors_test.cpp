/*
 * Checks, row by row, that vxusb::WindowsErrorFromLibusb turns each libusb return code into the
 * Windows error the device library expects. Pipe, I/O, "other" and an unlisted code all share
 * ERROR_GEN_FAILURE, so the table covers the fallback as well as the one-to-one pairs.
 */
#include <gtest/gtest.h>

#include "platform/usb/libusb_errors.h"

namespace {

// libusb's error codes are part of its ABI; the names are given beside them.
TEST(LibusbErrors, EachMapsToTheWindowsErrorTheDeviceLibraryExpects) {
  // One row: the code passed in, a readable name printed when the row fails, and the Windows error
  // expected back.
  struct Case {
    int libusb;
    const char* name;
    DWORD windows;
  } cases[] = {
      {0, "LIBUSB_SUCCESS", ERROR_SUCCESS},
      {-7, "LIBUSB_ERROR_TIMEOUT", ERROR_SEM_TIMEOUT},
      {-4, "LIBUSB_ERROR_NO_DEVICE", ERROR_DEVICE_NOT_CONNECTED},
      {-9, "LIBUSB_ERROR_PIPE", ERROR_GEN_FAILURE},
      {-3, "LIBUSB_ERROR_ACCESS", ERROR_ACCESS_DENIED},
      {-6, "LIBUSB_ERROR_BUSY", ERROR_BUSY},
      {-11, "LIBUSB_ERROR_NO_MEM", ERROR_NOT_ENOUGH_MEMORY},
      {-2, "LIBUSB_ERROR_INVALID_PARAM", ERROR_INVALID_PARAMETER},
      {-10, "LIBUSB_ERROR_INTERRUPTED", ERROR_OPERATION_ABORTED},
      {-5, "LIBUSB_ERROR_NOT_FOUND", ERROR_NOT_FOUND},
      {-8, "LIBUSB_ERROR_OVERFLOW", ERROR_INSUFFICIENT_BUFFER},
      {-12, "LIBUSB_ERROR_NOT_SUPPORTED", ERROR_NOT_SUPPORTED},
      {-1, "LIBUSB_ERROR_IO", ERROR_GEN_FAILURE},
      {-99, "LIBUSB_ERROR_OTHER", ERROR_GEN_FAILURE},
      {-42, "an unknown code", ERROR_GEN_FAILURE},
  };
  // Streaming c.name into the failure message identifies the row, since several rows expect the
  // same Windows error.
  for (const auto& c : cases) EXPECT_EQ(vxusb::WindowsErrorFromLibusb(c.libusb), c.windows) << c.name;
}

}  // namespace
