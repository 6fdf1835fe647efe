// The WinUSB stand-in: interface handles and their pipe policies, argument checks, and the calls
// into the host of the device file.
#include "platform/usb/winusb.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>

#include "platform/process/run_end.h"
#include "platform/usb/device_file.h"
#include "platform/usb/device_file_object.h"
#include "platform/win32/last_error.h"

namespace {

constexpr DWORD kDefaultTimeoutMs = 5000;
constexpr UCHAR kControlPipe = 0;

struct InterfaceEntry {
  // Weak: closing the device file ends every handle on it, which then reports ERROR_INVALID_HANDLE.
  std::weak_ptr<vxusb::DeviceFile> file;
  UCHAR number = 0;
  std::map<UCHAR, DWORD> pipeTimeouts;
};

std::mutex g_mutex;  // guards the table and the counter
// Handle values count up and are never reused, so a freed handle can never reach another entry.
std::uintptr_t g_nextHandle = 0x10000;
std::unordered_map<std::uintptr_t, InterfaceEntry>& Table() {
  static auto* table = new std::unordered_map<std::uintptr_t, InterfaceEntry>;
  return *table;
}

WINUSB_INTERFACE_HANDLE AddEntry(InterfaceEntry entry) {
  std::lock_guard lock(g_mutex);
  g_nextHandle += 0x10;
  Table().emplace(g_nextHandle, std::move(entry));
  return reinterpret_cast<WINUSB_INTERFACE_HANDLE>(g_nextHandle);
}

// A live handle: its open device file and its interface.
struct Live {
  std::shared_ptr<vxusb::DeviceFile> file;
  UCHAR number = 0;
  DWORD controlTimeout = kDefaultTimeoutMs;
};

bool Find(WINUSB_INTERFACE_HANDLE handle, Live& live) {
  std::lock_guard lock(g_mutex);
  auto it = Table().find(reinterpret_cast<std::uintptr_t>(handle));
  if (it != Table().end()) live.file = it->second.file.lock();
  if (!live.file) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  live.number = it->second.number;
  auto timeout = it->second.pipeTimeouts.find(kControlPipe);
  if (timeout != it->second.pipeTimeouts.end()) live.controlTimeout = timeout->second;
  return true;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

BOOL Report(const vxusb::HostResult& result) { return result.ok ? TRUE : Fail(result.error); }

// Once the run has ended no new request goes to the device: it fails at once, as an aborted
// transfer does, so that a worker gets through the rest of its operation without waiting.
bool RequestRefused() {
  if (!vxplat::RunEnded()) return false;
  SetLastError(ERROR_OPERATION_ABORTED);
  return true;
}

// Claims `number` on the file and makes a handle for it.
BOOL OpenInterface(const std::shared_ptr<vxusb::DeviceFile>& file, UCHAR number, PWINUSB_INTERFACE_HANDLE out) {
  const vxusb::HostResult claimed = file->Device().ClaimInterface(number);
  if (!claimed.ok) return Fail(claimed.error);
  *out = AddEntry({file, number, {}});
  return TRUE;
}

}  // namespace

BOOL WinUsb_Initialize(HANDLE deviceFile, PWINUSB_INTERFACE_HANDLE interfaceHandle) {
  if (!interfaceHandle) return Fail(ERROR_INVALID_PARAMETER);
  *interfaceHandle = nullptr;
  auto file = vxplat::LookupHandleAs<vxusb::DeviceFile>(deviceFile);
  if (!file) return Fail(ERROR_INVALID_HANDLE);
  // WinUSB works only on files opened for overlapped I/O.
  if ((file->Flags() & FILE_FLAG_OVERLAPPED) == 0) return Fail(ERROR_INVALID_PARAMETER);
  return OpenInterface(file, 0, interfaceHandle);
}

BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE interfaceHandle) {
  InterfaceEntry entry;
  {
    std::lock_guard lock(g_mutex);
    auto it = Table().find(reinterpret_cast<std::uintptr_t>(interfaceHandle));
    if (it == Table().end()) return Fail(ERROR_INVALID_HANDLE);
    entry = std::move(it->second);
    Table().erase(it);
  }
  // A file already closed has released its interfaces with it.
  if (auto file = entry.file.lock()) file->Device().ReleaseInterface(entry.number);
  return TRUE;
}

BOOL WinUsb_GetDescriptor(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR descriptorType, UCHAR index,
                          USHORT languageId, PUCHAR buffer, ULONG bufferLength, PULONG lengthTransferred) {
  Live live;
  if (!Find(interfaceHandle, live)) return FALSE;
  if (!lengthTransferred || (!buffer && bufferLength != 0)) return Fail(ERROR_INVALID_PARAMETER);
  *lengthTransferred = 0;
  if (RequestRefused()) return FALSE;
  const vxusb::HostResult result =
      live.file->Device().GetDescriptor(descriptorType, index, languageId, std::span<UCHAR>(buffer, bufferLength));
  *lengthTransferred = result.transferred;
  return Report(result);
}

BOOL WinUsb_GetAssociatedInterface(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR associatedInterfaceIndex,
                                   PWINUSB_INTERFACE_HANDLE associatedInterfaceHandle) {
  Live live;
  if (!Find(interfaceHandle, live)) return FALSE;
  if (!associatedInterfaceHandle) return Fail(ERROR_INVALID_PARAMETER);
  *associatedInterfaceHandle = nullptr;
  const unsigned number = live.number + 1u + associatedInterfaceIndex;
  if (number > 0xFF) return Fail(ERROR_NO_MORE_ITEMS);
  return OpenInterface(live.file, static_cast<UCHAR>(number), associatedInterfaceHandle);
}

BOOL WinUsb_ControlTransfer(WINUSB_INTERFACE_HANDLE interfaceHandle, WINUSB_SETUP_PACKET setupPacket, PUCHAR buffer,
                            ULONG bufferLength, PULONG lengthTransferred, void* overlapped) {
  Live live;
  if (!Find(interfaceHandle, live)) return FALSE;
  if (lengthTransferred) *lengthTransferred = 0;
  if (overlapped) return Fail(ERROR_NOT_SUPPORTED);
  if (bufferLength < setupPacket.Length || (!buffer && setupPacket.Length != 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (RequestRefused()) return FALSE;
  const vxusb::HostResult result = live.file->Device().ControlTransfer(
      live.number, setupPacket, std::span<UCHAR>(buffer, setupPacket.Length), live.controlTimeout);
  if (lengthTransferred) *lengthTransferred = result.transferred;
  return Report(result);
}

BOOL WinUsb_SetPipePolicy(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, ULONG policyType,
                          ULONG valueLength, PVOID value) {
  Live live;
  if (!Find(interfaceHandle, live)) return FALSE;
  if (policyType != PIPE_TRANSFER_TIMEOUT || valueLength != sizeof(ULONG) || !value) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  ULONG timeout;
  std::memcpy(&timeout, value, sizeof timeout);
  const vxusb::HostResult result = live.file->Device().SetPipeTimeout(live.number, pipeId, timeout);
  if (!result.ok) return Fail(result.error);
  std::lock_guard lock(g_mutex);
  auto it = Table().find(reinterpret_cast<std::uintptr_t>(interfaceHandle));
  if (it != Table().end()) it->second.pipeTimeouts[pipeId] = timeout;
  return TRUE;
}

BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId) {
  Live live;
  if (!Find(interfaceHandle, live)) return FALSE;
  return Report(live.file->Device().AbortPipe(live.number, pipeId));
}

namespace vxusb {
std::size_t OpenWinUsbHandleCount() {
  std::lock_guard lock(g_mutex);
  return Table().size();
}
}  // namespace vxusb
