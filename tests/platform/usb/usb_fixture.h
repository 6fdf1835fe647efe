// A simulated bus installed as the host in force for one test, with the calls a test makes most.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/usb/cfgmgr32.h"
#include "platform/usb/device_file.h"
#include "platform/usb/simulated_host.h"
#include "platform/usb/winusb.h"
#include "platform/win32/handles.h"
#include "platform/win32/last_error.h"

// Makes host_ the host in force for each test through scoped_, and checks when the test is
// destroyed that it opened no device file or WinUSB handle it did not close.
class UsbTest : public ::testing::Test {
 protected:
  // Runs after TearDown has called Close, so the fixture's own file and handle are already
  // released; it compares the counts with those taken when the fixture was built.
  ~UsbTest() override {
    EXPECT_EQ(vxplat::OpenHandleCount(), handlesAtStart_) << "device files left open";
    EXPECT_EQ(vxusb::OpenWinUsbHandleCount(), winUsbAtStart_) << "WinUSB handles left open";
  }

  // Opens for overlapped I/O by default, because WinUsb_Initialize refuses a file opened without
  // it.
  static HANDLE Open(const std::u16string& path, DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED) {
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, flags, nullptr);
  }

  // Opens the chip's file and starts WinUSB on it; both are released by Close.
  WINUSB_INTERFACE_HANDLE Start(const vxusb::SimulatedChip& chip) {
    // A failed open or start is reported but does not stop the test; the failure surfaces at the
    // test's next call on the handle.
    file_ = Open(chip.InterfacePath());
    EXPECT_NE(file_, INVALID_HANDLE_VALUE);
    WINUSB_INTERFACE_HANDLE handle = nullptr;
    EXPECT_TRUE(WinUsb_Initialize(file_, &handle)) << GetLastError();
    interface_ = handle;
    return handle;
  }

  // Resets both members after releasing them, so a test may call Close itself and TearDown's
  // second call then does nothing.
  void Close() {
    if (interface_) WinUsb_Free(interface_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    interface_ = nullptr;
    file_ = INVALID_HANDLE_VALUE;
  }

  void TearDown() override { Close(); }

  static std::u16string ListAll(CONFIGRET* result = nullptr) {
    GUID cls = vxusb::kPyreneInterfaceClass;
    ULONG length = 0;
    CONFIGRET cr = CM_Get_Device_Interface_List_SizeW(&length, &cls, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT);
    // Filled with 0xFFFF so that any character the list call does not write stands out when
    // compared.
    std::u16string list(length, u'\xFFFF');
    // Skipped when the size query failed, and the caller then sees that result.
    if (cr == CR_SUCCESS) cr = CM_Get_Device_Interface_ListW(&cls, nullptr, list.data(), length, 0);
    if (result) *result = cr;
    return list;
  }

  vxusb::SimulatedHost host_;
  // Declared after host_, so it is built after the host and torn down before it.
  vxusb::ScopedHost scoped_{host_};
  HANDLE file_ = INVALID_HANDLE_VALUE;
  WINUSB_INTERFACE_HANDLE interface_ = nullptr;

 private:
  // Taken during member initialisation, before the test body runs, so the destructor compares
  // against the counts at the start of the test.
  std::size_t handlesAtStart_ = vxplat::OpenHandleCount();
  std::size_t winUsbAtStart_ = vxusb::OpenWinUsbHandleCount();
};
