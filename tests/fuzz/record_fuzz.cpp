// Fuzz entry point: a 152-byte configuration record, as a chip may answer it, through the
// acceptance test and both dumps. The input is the record (shorter inputs are padded with zeros,
// longer ones cut).
//
// Properties: the acceptance test gives what its three rules give, read here straight from their
// description, and reads no byte outside offsets 4 to 137; the string area is read without a byte
// outside offsets 4 to 131, into texts of at most 63 units with no zero unit, and the texts of an
// accepted record make its descriptors again; the field dump writes 23 trace lines in write form
// and 28 or 31 trace lines and 6 or 8 user lines in read form (by the GPIO input bit), each field
// with the value its bytes give, read here from the record's layout; the hex dump ten user lines
// of the record's bytes. Bytes outside the record, and those a step must not
// read, are poisoned in builds with AddressSanitizer, so that a read of them ends the run.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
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
  std::vector<std::string> traceTexts;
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
      lines.traceTexts.push_back(record);
    }
  }
  return lines;
}

unsigned Little(const std::uint8_t* bytes, std::size_t offset, std::size_t count) {
  unsigned value = 0;
  for (std::size_t i = count; i-- > 0;) value = value << 8 | bytes[offset + i];
  return value;
}

std::string Printed(const char* format, unsigned value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Bits(unsigned value, unsigned lowest) {
  std::string text;
  for (unsigned bit = lowest; bit < lowest + 4; ++bit) text += std::string(text.empty() ? "" : " ") + ((value >> bit & 1) ? "1" : "0");
  return text;
}

// The values of the field dump's lines that hold one (after " : " or ": "), in order, as the
// record's layout gives them: offsets, widths and codes. The three texts are not compared (their
// own bytes may hold anything); they are nullopt.
std::vector<std::optional<std::string>> ExpectedValues(const std::uint8_t* r, bool afterRead) {
  const char* const clocks[] = {"100 MHz", "66 MHz"};
  const char* const modes[] = {"Kappa Mode", "Sigma Mode"};
  const char* const channels[] = {"4 Channels", "2 Channels", "1 Channel", "1 OUT Pipe", "1 IN Pipe"};
  const unsigned features = Little(r, 140, 2);
  const unsigned status = r[143];
  std::vector<std::optional<std::string>> values{
      Printed("0x%04X", Little(r, 0, 2)),
      Printed("0x%04X", Little(r, 2, 2)),
      std::nullopt,
      std::nullopt,
      std::nullopt,
      Printed("0x%02X", r[133]) + ((r[133] & 0x40) ? " (Self-powered | " : " (Bus-powered | ") +
          ((r[133] & 0x20) ? "Remote wakeup)" : ")"),
      std::to_string(Little(r, 134, 2)),
      r[137] < 2 ? clocks[r[137]] : "INVALID",
      r[138] < 2 ? modes[r[138]] : "INVALID",
      r[139] < 5 ? channels[r[139]] : "INVALID",
      Printed("0x%08X", Little(r, 144, 4)),
      Printed("0x%08X", Little(r, 148, 4)),
      std::to_string(features),
      Bits(features, 2),
      std::to_string(features & 1),
      std::to_string(features >> 1 & 1),
      Bits(features, 6),
      Printed("0x%02X", r[142]),
  };
  if (afterRead) {
    const bool gpioInput = (status & 0x20) != 0;
    values.push_back(Printed("0x%02X", status));
    values.push_back((status & 0x04) ? "Invalid" : "Valid");
    values.push_back((status & 0x08) ? "Invalid" : "Valid");
    values.push_back(gpioInput ? "Used" : "Ignore");
    values.push_back((status & 0x10) ? "CUSTOM" : "DEFAULT");
    if (gpioInput) {
      values.push_back("Used");
      values.push_back((status & 0x40) ? "High" : "Low");
      values.push_back((status & 0x80) ? "High" : "Low");
    }
  }
  values.push_back(Printed("0x%02X", r[132] == 0 ? 9u : r[132]));
  return values;
}

// The user lines of the read form: the status byte once more, in words.
std::vector<std::string> ExpectedDescription(const std::uint8_t* r) {
  const unsigned status = r[143];
  const bool gpioInput = (status & 0x20) != 0;
  std::vector<std::string> lines{"DESCRIPTION:", std::string("Custom Config Validity\t: ") + ((status & 0x04) ? "Invalid" : "Valid"),
                                 std::string("Custom Config Checksum\t: ") + ((status & 0x08) ? "Invalid" : "Valid"),
                                 std::string("GPIO Input\t\t: ") + (gpioInput ? "Used" : "Ignore")};
  if (gpioInput) {
    lines.push_back(std::string("GPIO 0\t\t\t: ") + ((status & 0x40) ? "High" : "Low"));
    lines.push_back(std::string("GPIO 1\t\t\t: ") + ((status & 0x80) ? "High" : "Low"));
  }
  lines.push_back(std::string("Config Used\t\t: ") + ((status & 0x10) ? "CUSTOM" : "DEFAULT"));
  lines.push_back("");
  return lines;
}

// The values of the trace lines that hold one.
std::vector<std::string> TraceValues(const DumpLines& lines) {
  std::vector<std::string> values;
  for (const auto& text : lines.traceTexts) {
    const auto at = text.find(" : ");
    if (at != std::string::npos) values.push_back(text.substr(at + 3));
  }
  return values;
}

void CheckValues(const DumpLines& lines, const std::vector<std::optional<std::string>>& expected, const char* form) {
  const auto values = TraceValues(lines);
  vxfuzz::Require(values.size() == expected.size(), "the field dump has a value for each field", form);
  for (std::size_t i = 0; i < values.size(); ++i) {
    vxfuzz::Require(!expected[i] || values[i] == *expected[i], "the field dump shows each field's value",
                    std::string(form) + " value " + std::to_string(i) + ": " + values[i]);
  }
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
    CheckValues(writeForm, ExpectedValues(bytes, false), "write form");
    CheckValues(readForm, ExpectedValues(bytes, true), "read form");
    vxfuzz::Require(readForm.userTexts == ExpectedDescription(bytes), "the read form describes the status byte in words");
  }
  vxfuzz::Require(hex.trace == 0 && hex.user == 10, "the hex dump is ten user lines");
  for (std::size_t line = 0; line < 10; ++line) {
    vxfuzz::Require(hex.userTexts[line] == HexLine(bytes, 16 * line), "a hex line shows the record's bytes",
                    hex.userTexts[line]);
  }
  return 0;
}
