#include "library/device_list_internal.h"
#include "platform/win32/wtext.h"

namespace {

constexpr USHORT kUsb3Release = 0x0300;
constexpr USHORT kUsb2Release = 0x0210;

// Moves the cursor to the next `key` in the current string and parses the hexadecimal number
// behind it; the cursor ends behind the digits. Not found: 0, and the cursor stays on the
// string's terminator, so that no later key is found either.
USHORT ParseKey(const WCHAR*& cursor, const WCHAR* key) {
  while (*cursor != 0 && _wcsnicmp(cursor, key, 4) != 0) ++cursor;
  if (*cursor == 0) return 0;
  WCHAR* end = nullptr;
  const ULONG value = wcstoul(cursor + 4, &end, 16);
  cursor = end;
  return static_cast<USHORT>(value & 0xFFFF);
}

}  // namespace

void ParseFirstHardwareId(const WCHAR* hardwareIds, USHORT* vid, USHORT* pid, ULONG* flags) {
  const WCHAR* cursor = hardwareIds;
  *vid = ParseKey(cursor, u"VID_");
  *pid = ParseKey(cursor, u"PID_");
  const USHORT release = ParseKey(cursor, u"REV_");
  *flags = 0;
  if (release >= kUsb3Release) {
    *flags = VX_FLAGS_USB3;
  } else if (release >= kUsb2Release) {
    *flags = VX_FLAGS_USB2;
  }
}
