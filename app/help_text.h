// The text that the Help button writes to the log pane, one user line per entry.
#pragma once

#include <array>

#include "platform/win32/types.h"

inline constexpr std::size_t kHelpLineCount = 55;

// In order; each entry is the whole format of one line and holds no percent sign.
extern const std::array<const WCHAR*, kHelpLineCount> g_helpLines;
