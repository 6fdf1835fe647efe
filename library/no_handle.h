// Inside the library: the two handle values that mean "no device open".
#pragma once

#include "library/pyrene.h"

inline bool IsNoHandle(VX_HANDLE handle) { return handle == nullptr || handle == VX_NO_HANDLE; }
