// Fuzz entry point: a 152-byte configuration record, as a chip may answer it, through the
// acceptance test and both dumps. The input is the record (shorter inputs are padded with zeros,
// longer ones cut).
//
// Properties: the acceptance test gives what its three rules give, read here straight from their
// description, and reads no byte outside offsets 4 to 137; the string area is read without a byte
// outside offsets 4 to 131, into texts of at most 63 units with no zero unit, and the texts of an
// accepted record make its descriptors again; the field dump writes 23 trace lines in write form
// and 28 or 31 trace lines and 6 or 8 user lines in read form (by the GPIO input bit), the hex
// dump ten user lines of the record's bytes. Bytes outside the record, and those a step must not
// read, are poisoned in builds with AddressSanitizer, so that a read of them ends the run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sanitizer/asan_interface.h>
#include <string>
#include <vector>

#include "app/configuration_dump.h"
#include "app/string_descriptors.h"
#include "logging/logger.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr std::size_t kSize = sizeof(VX_CHIP_CONFIGURATION);
constexpr const char* kLogFile = "VexorChipConfigurationProg.log";

// The record lies 4 bytes into an 8-aligned block, so that its string area starts on an 8-byte
// boundary: AddressSanitizer can then poison bytes 0 to 3 and everything from 132 on while the area
// stays readable.
class PoisonedRecord {
 public:
  explicit PoisonedRecord(const std::uint8_t* bytes) {
    std::memcpy(Bytes(), bytes, kSize);
    ASAN_POISON_MEMORY_REGION(block_, sizeof block_);
  }
  ~PoisonedRecord() { ASAN_UNPOISON_MEMORY_REGION(block_, sizeof block_); }
  PoisonedRecord(const PoisonedRecord&) = delete;
  PoisonedRecord& operator=(const PoisonedRecord&) = delete;

  // The record, readable from `first` to `last` (offsets, inclusive) and nowhere else.
  const VX_CHIP_CONFIGURATION& Readable(std::size_t first, std::size_t last) {
    ASAN_POISON_MEMORY_REGION(block_, sizeof block_);
    ASAN_UNPOISON_MEMORY_REGION(Bytes() + first, last - first + 1);
    return *reinterpret_cast<const VX_CHIP_CONFIGURATION*>(Bytes());
  }

 private:
  std::uint8_t* Bytes() { return block_ + 4; }
  alignas(8) std::uint8_t block_[kSize + 12] = {};
};

// The acceptance test's rules, as their description reads.
bool Acceptable(const std::uint8_t* r) {
  std::size_t start[3];
  std::size_t sum = 0;
  for (int n = 0; n < 3; ++n) {
    start[n] = 4 + sum;
    if (r[start[n] + 1] != 3 || r[start[n]] % 2 != 0) return false;
    sum += r[start[n]];
    if (sum > 128) return false;
  }
  for (int n = 0; n < 3; ++n) {
    for (std::size_t at = 2; at + 2 <= r[start[n]]; at += 2) {
      const std::uint8_t low = r[start[n] + at];
      const std::uint8_t high = r[start[n] + at + 1];
      const bool digit = low >= '0' && low <= '9';
      const bool letter = (low >= 'A' && low <= 'Z') || (low >= 'a' && low <= 'z');
      if (n < 2 && high == 0 && (low < 0x20 || low > 0x7E || low == ',')) return false;
      if (n == 2 && !digit && !letter) return false;
    }
  }
  return r[137] <= 1;
}

struct DumpLines {
  int trace = 0;
  int user = 0;
  std::vector<std::string> userTexts;  // without their stamps
};

// Runs `dump` with a logger whose file is read back as its records: "\r\r\n" ends each, a user
// record begins with its "[date time][thread] " stamp.
template <typename Dump>
DumpLines Logged(Dump dump) {
  std::filesystem::remove(kLogFile);
  g_pLogger = new CLogger(nullptr);
  dump();
  delete g_pLogger;
  g_pLogger = nullptr;
  std::ifstream in(kLogFile, std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  DumpLines lines;
  for (std::size_t at = 0, end; (end = file.find("\r\r\n", at)) != std::string::npos; at = end + 3) {
    const std::string record = file.substr(at, end - at);
    if (record.rfind('[', 0) == 0) {
      ++lines.user;
      const std::size_t stamp = record.find("] ", record.find("]["));
      lines.userTexts.push_back(stamp == std::string::npos ? record : record.substr(stamp + 2));
    } else {
      ++lines.trace;
    }
  }
  return lines;
}

std::string HexLine(const std::uint8_t* bytes, std::size_t offset) {
  char text[64];
  int length = std::snprintf(text, sizeof text, "%04X:", static_cast<unsigned>(offset));
  for (std::size_t k = offset; k < offset + 16 && k < kSize; k += 2) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), " %02X%02X", bytes[k], bytes[k + 1]);
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The logger writes its file to the current folder and its trace lines to standard output.
  std::filesystem::current_path(vxfuzz::PrivateFolder("record"));
  const int null = ::open("/dev/null", O_WRONLY);
  vxfuzz::Require(null >= 0 && ::dup2(null, STDOUT_FILENO) >= 0, "standard output can be silenced");
  ::close(null);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t bytes[kSize] = {};
  std::memcpy(bytes, data, std::min(size, kSize));
  PoisonedRecord record(bytes);

  const bool accepted = CheckChipConfiguration(record.Readable(4, 137));
  vxfuzz::Require(accepted == Acceptable(bytes), "the acceptance test follows its rules");

  const auto texts = ReadStringDescriptors(record.Readable(4, 131));
  bool lineBreaks = false;
  for (const auto& text : texts) {
    vxfuzz::Require(text.size() <= 63, "a descriptor text has at most 63 units");
    vxfuzz::Require(text.find(u'\0') == std::u16string::npos, "a descriptor text ends at its first zero unit");
    lineBreaks = lineBreaks || text.find_first_of(u"\r\n") != std::u16string::npos;
  }
  if (accepted) {
    // The texts of an accepted record make its descriptors again, unless one was cut at a zero unit.
    const std::size_t used = bytes[4] + bytes[4 + bytes[4]] + bytes[4 + bytes[4] + bytes[4 + bytes[4]]];
    VX_CHIP_CONFIGURATION again{};
    const bool fits = WriteStringDescriptors(again, texts[0], texts[1], texts[2]);
    const bool cut = used != 6 + 2 * (texts[0].size() + texts[1].size() + texts[2].size());
    vxfuzz::Require(cut || (fits && std::memcmp(again.StringDescriptors, bytes + 4, used) == 0),
                    "an accepted record's texts make its descriptors again");
  }

  // The dumps read the whole record: a copy on the heap has AddressSanitizer's guards on both sides.
  const auto copy = std::make_unique<VX_CHIP_CONFIGURATION>();
  std::memcpy(copy.get(), bytes, kSize);
  const VX_CHIP_CONFIGURATION& whole = *copy;
  const bool gpioInput = (bytes[143] & GPIOInputUsed) != 0;
  const DumpLines writeForm = Logged([&] { LogConfigurationFields(whole, FALSE); });
  const DumpLines readForm = Logged([&] { LogConfigurationFields(whole, TRUE); });
  const DumpLines hex = Logged([&] { LogConfigurationHex(whole); });
  // A text's own line breaks would end a record of the file early.
  if (!lineBreaks) {
    vxfuzz::Require(writeForm.trace == 23 && writeForm.user == 0, "the write form is 23 trace lines");
    vxfuzz::Require(readForm.trace == (gpioInput ? 31 : 28) && readForm.user == (gpioInput ? 8 : 6),
                    "the read form is 28 or 31 trace lines and 6 or 8 user lines");
  }
  vxfuzz::Require(hex.trace == 0 && hex.user == 10, "the hex dump is ten user lines");
  for (std::size_t line = 0; line < 10; ++line) {
    vxfuzz::Require(hex.userTexts[line] == HexLine(bytes, 16 * line), "a hex line shows the record's bytes",
                    hex.userTexts[line]);
  }
  return 0;
}
