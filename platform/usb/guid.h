// GUID: names a device interface class and, inside a DEVPROPKEY, a property set.
#pragma once

#include <array>

#include "platform/win32/types.h"

struct GUID {
  ULONG Data1;
  USHORT Data2;
  USHORT Data3;
  std::array<UCHAR, 8> Data4;

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
using LPGUID = GUID*;
