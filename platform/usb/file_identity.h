// Whether two paths reach one file, however they are spelled: through other folders, "..",
// symbolic links or hard links. The scenario loader uses it so that no file is named twice.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vxusb {

class FileIdentity {
 public:
  // What `path` names now. A file that does not exist yet is known by its folder and its name.
  static FileIdentity Of(const std::string& path);

  // True when both reach one directory entry (the one named, or one that a symbolic link leads
  // to), or one existing file.
  bool SameFile(const FileIdentity& other) const;

 private:
  struct Entry {
    dev_t folderDevice;
    ino_t folderInode;
    std::string name;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> entries_;                   // the entry named, then those its links lead to
  std::optional<std::pair<dev_t, ino_t>> file_;  // the file at the end, when it exists
};

}  // namespace vxusb
