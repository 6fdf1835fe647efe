// A chip's flash kept in a file, so that a stored record outlives the process: the file holds
// exactly the 152 bytes of the stored record; no file means that nothing is stored.
#pragma once

#include <optional>
#include <string>

#include "platform/usb/chip/chip_record.h"

namespace vxchip {

// Reads a flash file. True with `stored` empty when the file does not exist; false with a
// one-line reason in `error` when it cannot be read or does not hold exactly 152 bytes.
bool ReadFlashFile(const std::string& path, std::optional<Record>& stored, std::string& error);
// Replaces the file's content with the record (through a temporary file and a rename, so a
// failed save leaves the old content). False when it cannot be written.
bool WriteFlashFile(const std::string& path, const Record& record);
// Removes the file; true also when there was none.
bool EraseFlashFile(const std::string& path);

}  // namespace vxchip
