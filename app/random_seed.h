// CRandomSeed: seeds the runtime's generator (vxplat::srand) with the calendar time when it is
// built. As a member of the main dialog it seeds once per dialog object.
#pragma once

#include <ctime>

#include "platform/win32/crt_random.h"

class CRandomSeed {
 public:
  CRandomSeed() { vxplat::srand(static_cast<unsigned>(std::time(nullptr))); }
};
