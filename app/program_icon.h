// The program icon IDI_MAIN_ICON: a chip with pins on four sides and a "V" on its body, drawn
// at 16, 32, 48 and 64 pixels square, 32 bits per pixel.
#pragma once

#include <vector>

#include "platform/ui/resources.h"

std::vector<vxui::IconImage> ProgramIconImages();
