// A private, empty directory under $VX_TEST_TMP (or /tmp) that becomes the current directory for
// the lifetime of the object; the previous one comes back and the directory is removed at the end.
#pragma once

#include <string>

namespace vxtest {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_previous;
  std::string m_path;
};

// The whole content of a file (empty when it cannot be read).
std::string ReadFile(const std::string& path);
// Creates or replaces `path` with `bytes`.
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

}  // namespace vxtest
