// The files the program writes for itself (the log file), declared by the code that owns them, so
// that a path a user names for another purpose (a simulated chip's files) is never one of them.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace vxplat {

// Declares `name` (relative to the current directory, or absolute) as a file the program writes.
// Returns true, so that its owner can declare it in a static initialiser, before main runs.
bool DeclareOwnFile(const WCHAR* name);
// The names declared so far, as UTF-8 paths.
std::vector<std::string> OwnFiles();

}  // namespace vxplat
