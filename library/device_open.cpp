// Opening the first listed device into a context, and releasing it.
#include <algorithm>
#include <cstring>

#include "library/device_list_internal.h"
#include "library/no_handle.h"
#include "platform/usb/device_file.h"
#include "platform/win32/handles.h"
#include "platform/win32/heap.h"

namespace {

constexpr ULONG kPipeTimeoutMs = 5000;
constexpr UCHAR kNotifyPipe = 0x81;
constexpr ULONG kNotifyBufferLength = 12;
constexpr ULONG kControlRegister = 0x00018000;
constexpr ULONG kControlRegisterBit21 = 0x00200000;
constexpr std::size_t kConfigHeaderLength = 10;
constexpr int kAssociatedSlots = sizeof(VX_DEVICE_CONTEXT::AssociatedInterfaces) / sizeof(WINUSB_INTERFACE_HANDLE);

// The data pipes that get a transfer time-out, by ChannelConfig: OUT pipes, then IN pipes.
struct DataPipes {
  UCHAR count;
  UCHAR pipes[8];
};
constexpr DataPipes kPipesByChannelConfig[] = {
    {8, {0x02, 0x03, 0x04, 0x05, 0x82, 0x83, 0x84, 0x85}},  // VX_CHANNELS_4
    {4, {0x02, 0x03, 0x82, 0x83}},                          // VX_CHANNELS_2
    {2, {0x02, 0x82}},                                      // VX_CHANNELS_1
    {1, {0x02}},                                            // VX_CHANNELS_OUT_PIPE
    {1, {0x82}},                                            // VX_CHANNELS_IN_PIPE
};

// The status of a failed platform call; one that failed without a Windows error still fails.
VX_STATUS FailureStatus() {
  const VX_STATUS status = MapLastErrorToStatus();
  return status != VX_OK ? status : VX_OTHER_ERROR;
}

void* HeapZeroed(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, bytes); }

// The configuration descriptor, whole, into the context; nothing here fails the open. Returns
// bNumInterfaces (0 when the header could not be read).
UCHAR ReadConfigDescriptor(VX_DEVICE_CONTEXT& context) {
  UCHAR header[kConfigHeaderLength] = {};
  ULONG length = 0;
  if (!WinUsb_GetDescriptor(context.InterfaceHandle, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, header, sizeof header,
                            &length)) {
    std::memset(header, 0, sizeof header);
  }
  const USHORT totalLength = static_cast<USHORT>(header[2] | header[3] << 8);
  context.ConfigDescriptor = static_cast<UCHAR*>(HeapZeroed(totalLength));
  if (context.ConfigDescriptor && totalLength != 0) {
    WinUsb_GetDescriptor(context.InterfaceHandle, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, context.ConfigDescriptor,
                         totalLength, &length);
  }
  return header[4];
}

// Sets bit 21 of the control register when it is clear; a failed read writes nothing, and neither
// result matters to the open.
void SetControlBit(VX_HANDLE handle) {
  UCHAR bytes[4] = {};
  if (AccessChipRegister(handle, kControlRegister, bytes, sizeof bytes, true) != VX_OK) return;
  ULONG value = 0;
  std::memcpy(&value, bytes, sizeof value);
  if (value & kControlRegisterBit21) return;
  value |= kControlRegisterBit21;
  std::memcpy(bytes, &value, sizeof value);
  AccessChipRegister(handle, kControlRegister, bytes, sizeof bytes, false);
}

// The steps of the open after WinUSB has started; any failure leaves the release to VX_Close.
VX_STATUS PrepareContext(VX_DEVICE_CONTEXT& context) {
  const UCHAR interfaces = ReadConfigDescriptor(context);
  // The context holds four associated interfaces: a device with more gives the first four.
  const int associated = std::min(static_cast<int>(interfaces) - 1, kAssociatedSlots);
  for (int j = 0; j < associated; ++j) {
    if (!WinUsb_GetAssociatedInterface(context.InterfaceHandle, static_cast<UCHAR>(j),
                                       &context.AssociatedInterfaces[j])) {
      return FailureStatus();
    }
  }

  const VX_STATUS status = VX_GetChipConfiguration(&context, &context.Configuration);
  if (status != VX_OK) return status;

  // The time-outs go through the first associated interface; without one the first call fails
  // with ERROR_INVALID_HANDLE.
  const UCHAR channelConfig = context.Configuration.ChannelConfig;
  if (channelConfig < std::size(kPipesByChannelConfig)) {
    const DataPipes& data = kPipesByChannelConfig[channelConfig];
    for (UCHAR i = 0; i < data.count; ++i) {
      ULONG timeout = kPipeTimeoutMs;
      if (!WinUsb_SetPipePolicy(context.AssociatedInterfaces[0], data.pipes[i], PIPE_TRANSFER_TIMEOUT, sizeof timeout,
                                &timeout)) {
        return FailureStatus();
      }
    }
  }

  // No reader is started; the state serves VX_Close's stop sequence.
  context.NotifyPipe = kNotifyPipe;
  context.NotifyBufferLength = kNotifyBufferLength;
  context.NotifyBuffer = static_cast<UCHAR*>(HeapZeroed(kNotifyBufferLength));
  if (!context.NotifyBuffer) return VX_NOT_ENOUGH_MEMORY;
  context.NotifyRunning = 0;
  context.NotifyStop = 0;

  SetControlBit(&context);
  return VX_OK;
}

}  // namespace

VX_STATUS VX_Open(VX_HANDLE* handle) {
  if (!handle) return VX_INVALID_PARAMETER;
  *handle = nullptr;
  if (!DeviceList.Ready) VX_RefreshDeviceList();
  if (!DeviceList.Ready || DeviceList.Count == 0) return VX_DEVICE_NOT_CONNECTED;
  const VX_DEVICE_ENTRY& entry = DeviceList.Entries[0];

  HANDLE file = CreateFileW(entry.DevicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FailureStatus();
  auto* context = static_cast<VX_DEVICE_CONTEXT*>(HeapZeroed(sizeof(VX_DEVICE_CONTEXT)));
  if (!context) {
    CloseHandle(file);
    return VX_NOT_ENOUGH_MEMORY;
  }
  context->FileHandle = file;
  context->IsOpen = 1;
  if (!WinUsb_Initialize(file, &context->InterfaceHandle)) {
    const VX_STATUS status = FailureStatus();
    CloseHandle(file);
    HeapFree(GetProcessHeap(), 0, context);
    return status;
  }
  context->VID = entry.VID;
  context->PID = entry.PID;

  const VX_STATUS status = PrepareContext(*context);
  if (status != VX_OK) {
    VX_Close(context);
    return status;
  }
  if (DeviceList.Ready && DeviceList.Count > 0) DeviceList.Entries[0].vxHandle = context;
  *handle = context;
  return VX_OK;
}

VX_STATUS VX_GetVIDPID(VX_HANDLE handle, USHORT* vid, USHORT* pid) {
  if (IsNoHandle(handle)) return VX_INVALID_HANDLE;
  if (!vid || !pid) return VX_INVALID_PARAMETER;
  *vid = handle->VID;
  *pid = handle->PID;
  return VX_OK;
}

void ReleaseDeviceContext(VX_HANDLE handle) {
  if (handle->NotifyRunning) {
    // A reader ends once its pending read on the notification pipe is aborted or the stop is set.
    handle->NotifyStop = 1;
    WinUsb_AbortPipe(handle->InterfaceHandle, handle->NotifyPipe);
    WaitForSingleObject(handle->NotifyThread, INFINITE);
    CloseHandle(handle->NotifyThread);
    handle->NotifyThread = nullptr;
    handle->NotifyRunning = 0;
  }
  for (ULONG i = 0; DeviceList.Ready && i < DeviceList.Count; ++i) {
    if (DeviceList.Entries[i].vxHandle == handle) {
      DeviceList.Entries[i].vxHandle = VX_NO_HANDLE;
      break;
    }
  }
  if (handle->IsOpen) {
    for (WINUSB_INTERFACE_HANDLE& associated : handle->AssociatedInterfaces) {
      if (associated) WinUsb_Free(associated);
      associated = nullptr;
    }
    WinUsb_Free(handle->InterfaceHandle);
    handle->InterfaceHandle = nullptr;
    CloseHandle(handle->FileHandle);
    handle->FileHandle = nullptr;
    handle->IsOpen = 0;
  }
}

VX_STATUS VX_Close(VX_HANDLE handle) {
  if (IsNoHandle(handle)) return VX_INVALID_HANDLE;
  ReleaseDeviceContext(handle);
  HeapFree(GetProcessHeap(), 0, handle->NotifyBuffer);
  HeapFree(GetProcessHeap(), 0, handle->ConfigDescriptor);
  HeapFree(GetProcessHeap(), 0, handle);
  return VX_OK;
}
