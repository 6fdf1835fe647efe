/*
 * Reads a path only when it names a regular file. It checks the path's status, following the last
 * link or not. It then opens the path without blocking, checks again on the open descriptor what
 * it actually got, and reads at most the limit. Each refusal leaves a one-line reason in the error
 * string.
 */
#include "platform/usb/chip/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace vxchip {

namespace {

const char* const kLinkRefused = "is a symbolic link: name the file it leads to";

}  // namespace

std::string ErrnoText(int error) { return "(" + std::generic_category().message(error) + ")"; }

FileRead ReadRegularFile(const std::string& path, std::size_t limit, std::string& bytes, std::string& error,
                         struct stat* info, LastLink link) {
  bytes.clear();
  const bool follow = link == LastLink::Follow;
  struct stat status {};
  if ((follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
    if (errno == ENOENT) return FileRead::Missing;
    error = "cannot be read " + ErrnoText(errno);
    return FileRead::Refused;
  }
  if (S_ISLNK(status.st_mode)) {
    error = kLinkRefused;
    return FileRead::Refused;
  }
  if (!S_ISREG(status.st_mode)) {
    error = "is not a regular file";
    return FileRead::Refused;
  }
  // The path may name something else by the time it is opened: open without blocking, and check
  // what was opened before reading from it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENOENT) return FileRead::Missing;
    // With O_NOFOLLOW, a link put in place after lstat makes the open fail with ELOOP, which is
    // reported as the link refusal.
    if (errno == ELOOP && !follow) {
      error = kLinkRefused;
      return FileRead::Refused;
    }
    error = "cannot be read " + ErrnoText(errno);
    return FileRead::Refused;
  }
  // The descriptor is checked again, since the path may have been replaced between the status
  // check and the open.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = "is not a regular file";
    return FileRead::Refused;
  }
  bytes.reserve(std::min(static_cast<std::size_t>(status.st_size), limit));
  char chunk[4096];
  // Stopping at the limit lets a caller spot an oversized file: the flash store asks for 153 bytes
  // of a 152-byte record.
  while (bytes.size() < limit) {
    const std::size_t want = std::min(sizeof chunk, limit - bytes.size());
    const ssize_t got = ::read(fd, chunk, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot be read " + ErrnoText(errno);
      ::close(fd);
      return FileRead::Refused;
    }
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  if (info) *info = status;
  return FileRead::Read;
}

}  // namespace vxchip
