/*
 * Records, for a path, the folder (device, inode) and name of each directory entry it reaches.
 * Symbolic links are followed hop by hop, and the final file's device and inode are kept when it
 * exists. SameFile then compares two such records.
 */
#include "platform/usb/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace vxusb {
namespace {

// As many links as the kernel follows in one path.
constexpr int kMostLinks = 40;

}  // namespace

FileIdentity FileIdentity::Of(const std::string& path) {
  namespace fs = std::filesystem;
  FileIdentity identity;
  fs::path current(path);
  for (int hop = 0; hop <= kMostLinks; ++hop) {
    // A bare name lives in the working folder.
    const fs::path folder = current.has_parent_path() ? current.parent_path() : fs::path(".");
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) break;
    identity.entries_.push_back({status.st_dev, status.st_ino, current.filename().string()});
    // Uses lstat, not stat: the loop follows each link itself, so every hop's entry is recorded,
    // and the chain stops at a non-link or a missing file.
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    // A target that fills the 4096-byte buffer may be cut short, so the chain stops there rather
    // than record a wrong entry.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) break;
    target.resize(static_cast<std::size_t>(length));
    // Not normalised: ".." behind a linked folder is the link target's parent, which stat knows.
    current = fs::path(target).is_absolute() ? fs::path(target) : folder / target;
  }
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) identity.file_ = std::make_pair(status.st_dev, status.st_ino);
  return identity;
}

bool FileIdentity::SameFile(const FileIdentity& other) const {
  // Existing files match by device and inode, which covers hard links; otherwise any directory
  // entry shared by the two chains counts.
  if (file_ && other.file_ && *file_ == *other.file_) return true;
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return std::find(other.entries_.begin(), other.entries_.end(), entry) != other.entries_.end();
  });
}

}  // namespace vxusb
