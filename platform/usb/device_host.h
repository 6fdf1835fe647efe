// DeviceHost: the back end of the configuration manager and WinUSB stand-ins (cfgmgr32.h,
// device_file.h, winusb.h). A host is a small table of operations, chosen once at start-up
// (host_choice.h): the simulated host with in-process chips, or the host of real chips. The
// stand-ins check their arguments and handles, then call the current host; the host only finds
// devices and moves bytes. Once the run has ended (run_end.h) the stand-ins open no device and
// start no request; a host that can ends a read it has in flight then, and lets a write finish.
//
// Errors: the listing operations return CONFIGRET codes; the device operations return a
// HostResult whose error is a Windows error code from the host's own table (documented in each
// host), which the stand-in hands to the caller through SetLastError.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usb/cfgmgr32.h"
#include "platform/usb/winusb.h"
#include "platform/win32/types.h"

namespace vxusb {

// The outcome of one device operation. A failure may carry ERROR_SUCCESS: a call that fails
// without saying why.
struct HostResult {
  bool ok = true;
  DWORD error = ERROR_SUCCESS;
  ULONG transferred = 0;  // bytes moved by a descriptor request or a control transfer

  static HostResult Success(ULONG transferred = 0) { return {true, ERROR_SUCCESS, transferred}; }
  static HostResult Failure(DWORD error, ULONG transferred = 0) { return {false, error, transferred}; }
};

// One opened device (a device file). The stand-ins hold it from CreateFileW until CloseHandle,
// which calls Close once; no operation is called after Close.
class HostDevice {
 public:
  virtual ~HostDevice() = default;

  // Takes interface `number` for this file (WinUsb_Initialize: 0; WinUsb_GetAssociatedInterface:
  // the following ones). ERROR_NO_MORE_ITEMS when the device has no such interface. Called once
  // per interface handle, so claims of one interface nest (two WinUsb_Initialize on one file).
  virtual HostResult ClaimInterface(UCHAR number) = 0;
  // Gives back one claim, when its interface handle is freed.
  virtual void ReleaseInterface(UCHAR number) = 0;
  // A standard GET_DESCRIPTOR request of at most buffer.size() bytes into `buffer`.
  virtual HostResult GetDescriptor(UCHAR type, UCHAR index, USHORT languageId, std::span<UCHAR> buffer) = 0;
  // A control transfer on the default pipe, made through interface `interfaceNumber`. `data` is the
  // data stage (setup.Length bytes): read from it for host-to-device requests, filled for
  // device-to-host ones. `timeoutMs` is the interface's PIPE_TRANSFER_TIMEOUT of pipe 0 (0: none).
  virtual HostResult ControlTransfer(UCHAR interfaceNumber, const WINUSB_SETUP_PACKET& setup,
                                     std::span<UCHAR> data, DWORD timeoutMs) = 0;
  // PIPE_TRANSFER_TIMEOUT of a pipe of a claimed interface, in milliseconds.
  virtual HostResult SetPipeTimeout(UCHAR interfaceNumber, UCHAR pipe, DWORD timeoutMs) = 0;
  // Ends the pending transfers of a pipe.
  virtual HostResult AbortPipe(UCHAR interfaceNumber, UCHAR pipe) = 0;
  // Releases everything the file holds (claimed interfaces included).
  virtual void Close() = 0;
};

class DeviceHost {
 public:
  virtual ~DeviceHost() = default;

  // The interface paths of the present devices of a class, in the host's order; with a non-empty
  // `deviceId`, only that device instance's.
  virtual CONFIGRET ListInterfacePaths(const GUID& interfaceClass, std::u16string_view deviceId,
                                       std::vector<std::u16string>& paths) = 0;
  // The device instance id of an interface path (CR_NO_SUCH_DEVICE_INTERFACE when not present).
  virtual CONFIGRET GetInstanceId(std::u16string_view interfacePath, std::u16string& instanceId) = 0;
  // The device node of a present device instance (CR_NO_SUCH_DEVNODE when not present).
  virtual CONFIGRET LocateDeviceNode(std::u16string_view instanceId, DEVINST& node) = 0;
  // The hardware ids of a node as a multi-string: each id terminated, then one more terminator.
  virtual CONFIGRET GetHardwareIds(DEVINST node, std::u16string& multiString) = 0;
  // Opens the device of an interface path (matched without regard to ASCII case).
  virtual HostResult Open(std::u16string_view interfacePath, std::shared_ptr<HostDevice>& device) = 0;
};

}  // namespace vxusb
