#include "platform/usb/chip/flash_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/usb/chip/regular_file.h"

namespace vxchip {
namespace {

// An open folder: the new file is made, renamed and flushed in it, wherever its path leads later.
class Folder {
 public:
  explicit Folder(const std::string& file) {
    const std::filesystem::path path(file);
    name_ = path.filename().string();
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) error_ = errno;
  }
  ~Folder() {
    if (fd_ >= 0) ::close(fd_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  bool Open() const { return fd_ >= 0 && !name_.empty(); }
  int Error() const { return error_; }  // errno of a folder that could not be opened
  int Fd() const { return fd_; }
  const char* Name() const { return name_.c_str(); }
  // Makes a rename or a removal in the folder last through a crash.
  void Flush() const { ::fsync(fd_); }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string name_;
};

bool WriteAll(int fd, const UCHAR* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// A new file in the folder under a fresh name, created here and now: a name that is taken, or
// that a link was planted at, is passed over, and nothing is ever written through a link.
int CreateFresh(const Folder& folder, const TemporaryNames& names, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = names();
    const int fd = ::openat(folder.Fd(), candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      name = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

std::string RandomName() {
  static thread_local std::random_device random;
  char name[40];
  std::snprintf(name, sizeof name, ".vexor-flash-%08x%08x", random(), random());
  return name;
}

// The mode of the file the new one replaces, so that a save changes the record alone; a new file
// takes the one the umask gives.
bool KeepMode(const Folder& folder, int fd) {
  struct stat old {};
  if (::fstatat(folder.Fd(), folder.Name(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return true;
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

}  // namespace

bool ReadFlashFile(const std::string& path, std::optional<Record>& stored, std::string& error) {
  stored.reset();
  std::string bytes;
  struct stat info {};
  switch (ReadRegularFile(path, kRecordSize + 1, bytes, error, &info, LastLink::Refuse)) {
    case FileRead::Missing: return true;
    case FileRead::Refused: return false;
    case FileRead::Read: break;
  }
  if (bytes.size() != kRecordSize) {
    const auto size = bytes.size() > kRecordSize ? static_cast<std::size_t>(info.st_size) : bytes.size();
    error = "holds " + std::to_string(size) + " bytes, not the 152 of a record";
    return false;
  }
  Record record;
  std::memcpy(record.data(), bytes.data(), kRecordSize);
  stored = record;
  return true;
}

bool WriteFlashFile(const std::string& path, const Record& record) { return WriteFlashFile(path, record, RandomName); }

bool WriteFlashFile(const std::string& path, const Record& record, const TemporaryNames& names) {
  const Folder folder(path);
  if (!folder.Open()) return false;
  std::string temporary;
  const int fd = CreateFresh(folder, names, temporary);
  if (fd < 0) return false;
  const bool written = KeepMode(folder, fd) && WriteAll(fd, record.data(), record.size()) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || ::renameat(folder.Fd(), temporary.c_str(), folder.Fd(), folder.Name()) != 0) {
    ::unlinkat(folder.Fd(), temporary.c_str(), 0);
    return false;
  }
  // The old file is gone now: the record is saved, however the flush of the folder goes.
  folder.Flush();
  return true;
}

bool EraseFlashFile(const std::string& path) {
  const Folder folder(path);
  if (!folder.Open()) return folder.Error() == ENOENT;  // no folder, no file
  if (::unlinkat(folder.Fd(), folder.Name(), 0) != 0) return errno == ENOENT;
  folder.Flush();
  return true;
}

}  // namespace vxchip
