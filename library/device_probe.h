// Inside the library: what a short open of one listed device tells about it.
#pragma once

#include "library/pyrene.h"

// Opens the device file at `path` (the whole listed path) and fills the entry's speed marks,
// family and strings from the device. A file that cannot be opened adds VX_FLAGS_OPENED; every
// other failure leaves its fields as they were. Everything opened is closed again.
void ProbeDevice(const WCHAR* path, VX_DEVICE_ENTRY& entry);
