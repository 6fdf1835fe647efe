// Reading a file that must be a regular one, without opening anything else: a FIFO would block
// the reader for ever, and opening a device can have effects of its own. Shared by the flash store
// and the scenario loader.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

namespace vxchip {

enum class FileRead {
  Read,     // `bytes` holds the file's first `limit` bytes (all of them if it is shorter)
  Missing,  // nothing is at the path
  Refused,  // `error` holds the one-line reason: not a regular file, or it cannot be read
};

// Whether the path's last part may be a symbolic link, for a reader that wants the file itself.
enum class LastLink { Follow, Refuse };

// `info` gets the status of the file that was read.
FileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::string& error,
                         struct stat* info = nullptr, LastLink link = LastLink::Follow);

// "(<reason>)" for an errno value, for messages.
std::string ErrnoText(int error);

}  // namespace vxchip
