// The device library over the libusb host for one test: chips on a umockdev bus, an unbuilt
// device list at the start, and nothing of the library's left behind at the end.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "library/pyrene.h"
#include "tests/library/library_fixture.h"
#include "tests/platform/usb/libusb_fixture.h"

class VxOverLibusb : private UnbuiltDeviceList, public LibusbTest {
 protected:
  void TearDown() override {
    ResetDeviceListForTests();
    LibusbTest::TearDown();
    EXPECT_EQ(Held{}, atStart_) << "left behind by the test";
  }

  // The list after a refresh, in libusb's order (which is no set order).
  static std::vector<VX_DEVICE_INFO> RefreshedList() {
    EXPECT_EQ(VX_RefreshDeviceList(), S_OK);
    std::vector<VX_DEVICE_INFO> list(VX_GetDeviceCount());
    VX_GetDeviceList(list.data());
    return list;
  }

  // Opens entry 0 and gives the control pipe a short time-out, so that a chip that does not answer
  // fails the request soon (the library leaves the pipe at its default of 5 s).
  static VX_HANDLE OpenWithShortTimeout() {
    VX_HANDLE handle = nullptr;
    EXPECT_EQ(VX_Open(&handle), VX_OK);
    if (!handle) return nullptr;
    ULONG timeout = 100;
    EXPECT_TRUE(WinUsb_SetPipePolicy(handle->InterfaceHandle, 0, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout));
    return handle;
  }

 private:
  Held atStart_;
};
