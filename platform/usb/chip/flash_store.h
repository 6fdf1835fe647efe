// A chip's flash kept in a file, so that a stored record outlives the process: the file holds
// exactly the 152 bytes of the stored record; no file means that nothing is stored.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/usb/chip/chip_record.h"

namespace vxchip {

// Reads a flash file. True with `stored` empty when the file does not exist; false with a
// one-line reason in `error` when it is a symbolic link (a save would replace the link, not the
// file it leads to), is not a regular file, cannot be read or does not hold exactly 152 bytes.
bool ReadFlashFile(const std::string& path, std::optional<Record>& stored, std::string& error);
// Replaces the file with one holding the record, so that a crash or a full disk at any moment
// leaves either the old file or the new one: a new file in the same folder, created exclusively
// and never through a link, is given the old file's mode, written and flushed, renamed over the
// flash file, and the folder is flushed. False when the record could not be saved; the old file
// is then as it was.
bool WriteFlashFile(const std::string& path, const Record& record);
// Where the new file's name comes from: a fresh random name on each call; tests choose them.
using TemporaryNames = std::function<std::string()>;
bool WriteFlashFile(const std::string& path, const Record& record, const TemporaryNames& names);
// Removes the file (true also when there was none) and flushes the folder.
bool EraseFlashFile(const std::string& path);

}  // namespace vxchip
