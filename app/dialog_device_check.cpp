// The check at the start of every operation: exactly one chip must be connected, since the
// library always opens the first device of its list. With several, each is listed in the log pane.
#include <cstdint>
#include <cstdlib>

#include "app/log_lines.h"
#include "app/orvandel_dlg.h"

namespace {

// A narrow device-list text (ending at its first zero byte within the field) as UTF-16, one unit
// per byte, each byte taken as a signed 8-bit value: 0x80 and above get all ones in the high half.
template <std::size_t N>
void Widen(const char (&field)[N], WCHAR (&text)[N + 1]) {
  std::size_t i = 0;
  for (; i < N && field[i] != '\0'; ++i)
    text[i] = static_cast<WCHAR>(static_cast<std::int16_t>(static_cast<signed char>(field[i])));
  text[i] = u'\0';
}

// The bytes of `count` elements of `size` bytes; a product beyond the size type asks for the
// largest size, which no allocation grants.
std::size_t ArrayBytes(std::size_t count, std::size_t size) {
  return count > SIZE_MAX / size ? SIZE_MAX : count * size;
}

const WCHAR* SpeedTag(ULONG flags) {
  if (flags & VX_FLAGS_USB3) return u"[USB 3]";
  if (flags & VX_FLAGS_USB2) return u"[USB 2]";
  if (flags & VX_FLAGS_OPENED) return u"[OPENED]";
  return u"";
}

const WCHAR* TypeTag(ULONG type) {
  return type == VX_TYPE_VEXOR16 || type == VX_TYPE_VEXOR32 ? u"[Vexor]" : u"";
}

const WCHAR* HandleTag(VX_HANDLE handle) {
  return handle != nullptr && handle != VX_NO_HANDLE ? u"[Already open]" : u"";
}

void LogDeviceEntry(int index, const VX_DEVICE_INFO& node) {
  UserLine(u"Device[%d]", index);
  UserLine(u"\tFlags: 0x%x %s\n\tType: %d %s\n\tID: 0x%08X\n\tvxHandle: 0x%x %s", node.Flags, SpeedTag(node.Flags),
           static_cast<int>(node.Type), TypeTag(node.Type), node.ID,
           static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(node.vxHandle)), HandleTag(node.vxHandle));
  WCHAR text[sizeof node.Description + 1];
  Widen(node.Description, text);
  UserLine(u"\tDescription: %s", text);
  WCHAR serial[sizeof node.SerialNumber + 1];
  Widen(node.SerialNumber, serial);
  UserLine(u"\tSerialNumber: %s", serial);
}

}  // namespace

BOOL COrvandelDlg::CheckSingleDevice() {
  if (FAILED(VX_RefreshDeviceList()) || VX_GetDeviceCount() == 0) {
    UserLine(u"No device is connected to the machine!");
    UserLine(u"Please connect a device!\n");
    return FALSE;
  }
  const ULONG firstCount = VX_GetDeviceCount();
  if (firstCount == 1) return TRUE;

  // Several devices: list them from a fresh refresh. A device that came or went in between shows
  // only as far as both counts reach.
  if (SUCCEEDED(VX_RefreshDeviceList())) {
    const ULONG secondCount = VX_GetDeviceCount();
    auto* nodes = static_cast<VX_DEVICE_INFO*>(std::malloc(ArrayBytes(secondCount, sizeof(VX_DEVICE_INFO))));
    if (nodes && secondCount > 0) {
      VX_GetDeviceList(nodes);
      UserLine(u"List of Connected Devices!\n");
      for (ULONG j = 0; j < firstCount && j < secondCount; ++j) LogDeviceEntry(static_cast<int>(j), nodes[j]);
      UserLine(u"");
    }
    std::free(nodes);
  }
  UserLine(u"More than one device is connected to the machine!");
  UserLine(u"Please ensure only one device is connected!\n");
  return FALSE;
}
