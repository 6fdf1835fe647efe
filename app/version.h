// The programmer's version block: file and product version 1.4.0.1, U.S. English, Unicode.
#pragma once

#include <array>

#include "platform/win32/types.h"

inline constexpr std::array<WORD, 4> kFileVersion = {1, 4, 0, 1};
inline constexpr std::array<WORD, 4> kProductVersion = {1, 4, 0, 1};

// The string table "040904b0", in its order.
inline constexpr const WCHAR* kCompanyName = u"Tavrel";
inline constexpr const WCHAR* kFileDescription = u"Vexor16ConfigurationProg";
inline constexpr const WCHAR* kFileVersionText = u"1.4.0.1";
inline constexpr const WCHAR* kLegalCopyright = u"Copyright (C) Tavrel. All rights reserved.";
inline constexpr const WCHAR* kProductName = u"Vexor16 Configuration Programmer";
inline constexpr const WCHAR* kProductVersionText = u"1.4.0.1";
