// The failures that tests switch on for one simulated chip: which step fails, and how.
#pragma once

#include <optional>

#include "platform/win32/types.h"

namespace vxusb {

// The steps of a chip that can be made to fail.
enum class Step {
  // Configuration manager (results are CONFIGRET codes).
  InstanceId,   // CM_Get_Device_Interface_PropertyW; default CR_NO_SUCH_DEVICE_INTERFACE
  DeviceNode,   // CM_Locate_DevNodeW; default CR_NO_SUCH_DEVNODE
  HardwareIds,  // CM_Get_DevNode_PropertyW; default CR_NO_SUCH_VALUE
  // Device file and WinUSB (results are Windows errors).
  DeviceFile,           // CreateFileW; default ERROR_ACCESS_DENIED
  WinUsbStart,          // WinUsb_Initialize, every call; default ERROR_GEN_FAILURE
  AssociatedInterface,  // WinUsb_GetAssociatedInterface; default ERROR_GEN_FAILURE
  PipePolicy,           // WinUsb_SetPipePolicy; default ERROR_GEN_FAILURE
  AbortPipe,            // WinUsb_AbortPipe; default ERROR_GEN_FAILURE
  // Requests on the default pipe, by kind (default ERROR_GEN_FAILURE).
  DeviceDescriptor,         // 80 06 wValue 01xx
  ConfigurationDescriptor,  // 80 06 wValue 02xx
  StringDescriptor,         // 80 06 wValue 03xx
  ConfigurationGet,         // C0 CF
  ConfigurationSet,         // 40 CF with data
  ConfigurationErase,       // 40 CF without data
  FirmwareVersion,          // C0 F1
  RegisterRead,             // C0 03
  RegisterWrite,            // 40 03
  OtherRequest,             // anything else
};

// How a step fails. The Windows errors the simulated host gives:
//
//   kind            request (descriptor or control transfer)          other steps
//   Error(code)     FALSE, code (0: the step's default)               FALSE / the CONFIGRET, code or default
//   Timeout         FALSE, ERROR_SEM_TIMEOUT; nothing moved           FALSE, ERROR_SEM_TIMEOUT
//   Stall           FALSE, ERROR_GEN_FAILURE; nothing moved           FALSE, ERROR_GEN_FAILURE
//   Short(n)        TRUE, at most n bytes moved (*)                   as Error()
//   ZeroBytes       TRUE, 0 bytes moved                               as Error()
//   FalseNoError()  the chip acts as usual, FALSE with last error 0   FALSE with last error 0
//   FalseNoError(n) as Short(n), but FALSE with last error 0          FALSE with last error 0
//   Unplug          the chip is unplugged at this step: FALSE, ERROR_DEVICE_NOT_CONNECTED;
//                   CreateFileW ERROR_FILE_NOT_FOUND; CM steps their "not present" code
//
// (*) device to host: the first bytes of the chip's answer; host to device: the chip does not act
// on an incomplete data stage. A failed request never reaches the chip, except FalseNoError().
// Configuration manager steps know only Error and Unplug; the other kinds give the default code.
struct Failure {
  enum class Kind { Error, Timeout, Stall, Short, FalseNoError, Unplug };
  Kind kind = Kind::Error;
  DWORD code = 0;
  std::optional<ULONG> bytes;

  static Failure Error(DWORD code = 0) { return {Kind::Error, code, std::nullopt}; }
  static Failure Timeout() { return {Kind::Timeout, 0, std::nullopt}; }
  static Failure Stall() { return {Kind::Stall, 0, std::nullopt}; }
  static Failure Short(ULONG bytes) { return {Kind::Short, 0, bytes}; }
  static Failure ZeroBytes() { return {Kind::Short, 0, 0u}; }
  static Failure FalseNoError() { return {Kind::FalseNoError, 0, std::nullopt}; }
  static Failure FalseNoError(ULONG bytes) { return {Kind::FalseNoError, 0, bytes}; }
  static Failure Unplug() { return {Kind::Unplug, 0, std::nullopt}; }
};

}  // namespace vxusb
