// What the fuzz entry points share: a check that ends the run when a property does not hold (so
// libFuzzer keeps the input as a crash, and the corpus replay fails), the values of one run read
// from its bytes, and a private folder for the files a run needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vxfuzz {

// Ends the process with `what` (and `detail`) on standard error when `holds` is false.
void Require(bool holds, const char* what, const std::string& detail = {});

// True when `text` is one line with no control character: what may reach a terminal.
bool PrintableLine(const std::string& text);

// Reads the values of one run from the fuzzer's bytes; once they are used up, every value is 0.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t Byte();
  std::uint16_t Word();
  // A value from 0 to bound - 1 (0 when bound is 0).
  std::size_t Below(std::size_t bound);
  // Up to `count` bytes: fewer when the input runs out.
  std::vector<std::uint8_t> Bytes(std::size_t count);

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A new folder under $VX_TEST_TMP, $TMPDIR or /tmp, removed with everything in it when the process
// exits normally.
std::string PrivateFolder(const char* name);

}  // namespace vxfuzz
