// Which firmware offers the interval edit and the bus-width underrun choice: versions above 0x102.
#pragma once

#include "platform/win32/types.h"

inline constexpr DWORD kLastFirmwareWithoutNewerFeatures = 0x102;

inline bool HasNewerFirmwareFeatures(DWORD firmwareVersion) {
  return firmwareVersion > kLastFirmwareWithoutNewerFeatures;
}
