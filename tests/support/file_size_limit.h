// A disk that fills up: while the object lives, no file of this process may grow beyond `bytes`
// (RLIMIT_FSIZE). A write past the limit takes what fits and then fails with EFBIG, as a write to
// a full disk fails with ENOSPC; SIGXFSZ, which would end the process, is ignored meanwhile, as the
// programmer ignores it.
#pragma once

#include <sys/resource.h>

#include <cstddef>

namespace vxtest {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(std::size_t bytes);
  ~FileSizeLimit();  // the disk has room again
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_previous{};
  void (*m_previousHandler)(int) = nullptr;
};

}  // namespace vxtest
