// Another process that holds a file open for writing with the log file's share flags, for as long
// as this object lives (tests/support/hold_file_main.cpp is that process).
#pragma once

#include <sys/types.h>

#include <string>

namespace vxtest {

class HeldFile {
 public:
  // Starts the holder and returns once it reports; Held() tells whether it got the file.
  explicit HeldFile(const std::string& path);
  ~HeldFile();  // lets go of the file and waits for the holder's end
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool Held() const { return m_held; }

 private:
  pid_t m_pid = -1;
  int m_toChild = -1;
  bool m_held = false;
};

}  // namespace vxtest
