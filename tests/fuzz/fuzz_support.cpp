/*
 * Gives the fuzz entry points their shared helpers. Require aborts with a message so that a broken
 * property ends the run. FuzzInput reads bytes through a cursor and returns zeros once the input
 * is used up. PrivateFolder makes a unique temporary folder, and a single exit handler removes
 * every folder made.
 */
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace vxfuzz {
namespace {

std::vector<std::string>& FoldersToRemove() {
  // Never freed, so the list is still valid when the exit handler reads it.
  static auto* folders = new std::vector<std::string>;
  return *folders;
}

}  // namespace

void Require(bool holds, const char* what, const std::string& detail) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property broken: %s\n%s\n", what, detail.c_str());
  std::abort();
}

bool PrintableLine(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::uint8_t FuzzInput::Byte() { return at_ < size_ ? data_[at_++] : 0; }

std::uint16_t FuzzInput::Word() {
  const std::uint16_t low = Byte();
  // Little-endian: bytes 0x34 then 0x12 give 0x1234.
  return static_cast<std::uint16_t>(low | Byte() << 8);
}

std::size_t FuzzInput::Below(std::size_t bound) {
  if (bound == 0) return 0;
  // Bounds up to 256 use one byte and larger ones use two, so the result never exceeds 65535.
  return bound <= 0x100 ? Byte() % bound : Word() % bound;
}

std::vector<std::uint8_t> FuzzInput::Bytes(std::size_t count) {
  // at_ never passes size_, so this subtraction cannot wrap.
  const std::size_t taken = std::min(count, size_ - at_);
  std::vector<std::uint8_t> bytes(data_ + at_, data_ + at_ + taken);
  at_ += taken;
  return bytes;
}

std::string PrivateFolder(const char* name) {
  const char* base = std::getenv("VX_TEST_TMP");
  if (!base) base = std::getenv("TMPDIR");
  std::filesystem::create_directories(base ? base : "/tmp");
  std::string folder = std::string(base ? base : "/tmp") + "/vx-fuzz-" + name + "-XXXXXX";
  // mkdtemp rewrites the trailing XXXXXX in place, so folder then holds the name it made.
  Require(mkdtemp(folder.data()) != nullptr, "a private folder can be made", folder);
  // The handler is registered only with the first folder, so it runs once.
  if (FoldersToRemove().empty()) {
    std::atexit([] {
      std::error_code ignored;
      for (const auto& f : FoldersToRemove()) std::filesystem::remove_all(f, ignored);
    });
  }
  FoldersToRemove().push_back(folder);
  return folder;
}

}  // namespace vxfuzz
