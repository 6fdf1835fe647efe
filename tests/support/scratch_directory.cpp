/*
 * Creates a uniquely named directory and makes it the current directory until the destructor
 * switches back and deletes it; the free helpers read, write and test files by path.
 */
#include "tests/support/scratch_directory.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace vxtest {

ScratchDirectory::ScratchDirectory() {
  const char* base = std::getenv("VX_TEST_TMP");
  // An unset or empty VX_TEST_TMP falls back to /tmp.
  std::filesystem::path root = base && *base ? base : "/tmp";
  std::filesystem::create_directories(root);
  std::string pattern = (root / "vx-XXXXXX").string();
  // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy of
  // the pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed under " + root.string());
  m_path = buffer.data();
  m_previous = std::filesystem::current_path().string();
  std::filesystem::current_path(m_path);
}

ScratchDirectory::~ScratchDirectory() {
  // Errors are swallowed so the destructor cannot throw.
  std::error_code ignored;
  std::filesystem::current_path(m_previous, ignored);
  std::filesystem::remove_all(m_path, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace vxtest
