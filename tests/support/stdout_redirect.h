// Descriptor 1 pointed elsewhere for a while, as a shell or a test harness would do it.
#pragma once

namespace vxtest {

// Descriptor 1 leads to `fd` while the object lives (C stdio is flushed before and after).
class StdoutTo {
 public:
  explicit StdoutTo(int fd);
  ~StdoutTo();
  StdoutTo(const StdoutTo&) = delete;
  StdoutTo& operator=(const StdoutTo&) = delete;

 private:
  int m_saved = -1;
};

}  // namespace vxtest
