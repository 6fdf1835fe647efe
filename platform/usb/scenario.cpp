/*
 * Loads a scenario JSON file that describes simulated chips, and builds a SimulatedHost from it.
 * LoadScenario reads the file with a size cap and has ReadScenarioJson parse it. Parse then checks
 * every key through a Checker that keeps the first problem as "key: problem". NamedFiles refuses
 * any file named twice or matching the scenario or the program's own files. Relative paths are
 * taken from the scenario file's folder, and every refusal passes through PrintableText so that it
 * stays one line. BuildSimulatedHost adds one chip per device, arms its failure steps, and sets
 * the transfer log last.
 */
#include "platform/usb/scenario.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "platform/process/own_files.h"
#include "platform/usb/chip/flash_store.h"
#include "platform/usb/chip/regular_file.h"
#include "platform/usb/excerpt.h"
#include "platform/usb/file_identity.h"
#include "platform/usb/printable_text.h"
#include "platform/usb/scenario_json.h"
#include "platform/win32/wtext.h"

namespace vxusb {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Cut to kScenarioMostQuoted by Excerpt; escaping is left to the whole message in LoadScenario.
std::string Quoted(std::string_view text) { return "\"" + Excerpt(text, kScenarioMostQuoted) + "\""; }

// A path as a refusal shows it: the folder of the scenario file, when the path was taken from
// there, and the file's own text, cut short.
std::string ShownPath(const std::string& path, const std::string& folder) {
  // Only the folder prefix is kept whole and the rest is excerpted; a path outside the folder is
  // excerpted whole.
  const std::string prefix = folder + "/";
  const bool inFolder = path.starts_with(prefix);
  return (inFolder ? prefix : "") + Excerpt(std::string_view(path).substr(inFolder ? prefix.size() : 0), kScenarioMostQuoted);
}

std::string QuotedPath(const std::string& path, const std::string& folder) { return "\"" + ShownPath(path, folder) + "\""; }

// The folder that the scenario file's relative paths are taken from.
std::string FolderOf(const std::string& file) {
  // With the error_code overload, a failure does not throw: fs::absolute returns an empty path,
  // whose parent is empty too.
  std::error_code code;
  return fs::absolute(file, code).parent_path().string();
}

// Reports the first problem found; every check returns false once one is reported.
class Checker {
 public:
  Checker(std::string& error, std::string folder) : error_(error), folder_(std::move(folder)) {}
  // Overwrites the error and returns false, so a caller can write `ok || check.Refuse(...)` and
  // pass the false up; each caller returns at once, so the first refusal ends parsing.
  bool Refuse(const std::string& key, const std::string& problem) {
    error_ = key + ": " + problem;
    return false;
  }
  std::string Quote(const std::string& path) const { return QuotedPath(path, folder_); }
  const std::string& Folder() const { return folder_; }

 private:
  // The caller's string, written through, so it must outlive the Checker.
  std::string& error_;
  std::string folder_;
};

// Integer is tested before number because is_number also holds for integers; for the other types,
// "a " is put before nlohmann's type name, giving for example "a string".
std::string TypeName(const Json& value) {
  if (value.is_number_integer()) return "an integer";
  if (value.is_number()) return "a number";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  if (value.is_null()) return "null";
  return std::string("a ") + value.type_name();
}

// `ok` is the caller's own type test, so one helper serves every type; a failure reads, for
// example, "expected an integer, found a string".
bool ExpectType(Checker& check, const std::string& key, const Json& value, bool ok, const char* expected) {
  return ok || check.Refuse(key, std::string("expected ") + expected + ", found " + TypeName(value));
}

// Takes 0x or 0X and then 1 to maxDigits digits in either case. Example: "0x2B1E" gives 2*4096 +
// 11*256 + 1*16 + 14 = 11038.
bool ParseHex(std::string_view text, std::size_t maxDigits, ULONG& value) {
  if (text.size() < 3 || text.size() > 2 + maxDigits || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return false;
  }
  value = 0;
  for (char c : text.substr(2)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    // isxdigit has already passed, so tolower(c) - 'a' + 10 yields 10 to 15 for a letter.
    value = value * 16 + static_cast<ULONG>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return true;
}

bool HexNumber(Checker& check, const std::string& key, const Json& value, std::size_t maxDigits, ULONG& out) {
  if (!ExpectType(check, key, value, value.is_string(), "a string such as \"0x2B1E\"")) return false;
  const auto text = value.get<std::string>();
  if (!ParseHex(text, maxDigits, out)) {
    return check.Refuse(key, Quoted(text) + " is not \"0x\" and 1 to " + std::to_string(maxDigits) + " hex digits");
  }
  return true;
}

// An integer as the file writes it: a non-negative one is read as unsigned, a negative one as
// signed, so a signed zero was written "-0".
std::string WrittenInteger(const Json& value) {
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  const auto number = value.get<std::int64_t>();
  // Only "-0" parses to a signed zero, so a zero here is shown as it was written.
  return number == 0 ? "-0" : std::to_string(number);
}

bool Count(Checker& check, const std::string& key, const Json& value, unsigned low, unsigned high, unsigned& out) {
  if (!ExpectType(check, key, value, value.is_number_integer(), "an integer")) return false;
  // A negative integer is stored as signed, so the first test refuses it with its written value.
  // Both bounds are inclusive: usb accepts 2 and 3.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() < low || value.get<std::uint64_t>() > high) {
    return check.Refuse(key, WrittenInteger(value) + " is outside " + std::to_string(low) + " to " + std::to_string(high));
  }
  // The value is at most `high`, an unsigned, so the cast keeps it whole.
  out = static_cast<unsigned>(value.get<std::uint64_t>());
  return true;
}

bool Text(Checker& check, const std::string& key, const Json& value, std::string& out) {
  if (!ExpectType(check, key, value, value.is_string(), "a string")) return false;
  out = value.get<std::string>();
  // An empty string is refused, so every accepted text holds at least one character.
  return !out.empty() || check.Refuse(key, "is empty");
}

bool Flag(Checker& check, const std::string& key, const Json& value, bool& out) {
  if (!ExpectType(check, key, value, value.is_boolean(), "true or false")) return false;
  out = value.get<bool>();
  return true;
}

// The record must be exactly 2 * kRecordSize digits, with no prefix. Each byte is read by handing
// ParseHex "0x" plus its pair of digits.
bool ParseRecord(Checker& check, const std::string& key, const Json& value, vxchip::Record& out) {
  std::string text;
  if (!Text(check, key, value, text)) return false;
  if (text.size() != 2 * vxchip::kRecordSize) {
    return check.Refuse(key, "holds " + std::to_string(text.size()) + " characters, not the 304 hex digits of a record");
  }
  for (std::size_t i = 0; i < vxchip::kRecordSize; ++i) {
    ULONG byte = 0;
    if (!ParseHex("0x" + text.substr(2 * i, 2), 2, byte)) {
      // Digits are counted from 1: a bad pair at byte 3 is reported at digit 7.
      return check.Refuse(key, Quoted(text.substr(2 * i, 2)) + " at digit " + std::to_string(2 * i + 1) + " is not hex");
    }
    out[i] = static_cast<UCHAR>(byte);
  }
  return true;
}

// A path of the file, from the scenario file's folder when it is relative, and otherwise as
// written: the kernel takes ".." after a link from the link's target. A NUL would cut it short of
// what the file says, and a path that ends in a folder names no file.
bool Path(Checker& check, const std::string& key, const Json& value, std::string& out) {
  std::string text;
  if (!Text(check, key, value, text)) return false;
  if (text.find('\0') != std::string::npos) return check.Refuse(key, Quoted(text) + " holds a NUL character");
  const fs::path given(text);
  const fs::path path = given.is_absolute() ? given : fs::path(check.Folder()) / given;
  // out is set before the check, so that the refusal quotes the full path.
  out = path.string();
  const fs::path name = path.filename();
  // filename() is empty for a trailing slash, so "out/" is refused like "." and "..".
  if (name.empty() || name == "." || name == "..") return check.Refuse(key, check.Quote(out) + " names a folder, not a file");
  return true;
}

// Checks that the parent is a folder and that access() allows writing in it, so that a file can be
// made there.
bool FolderWritable(Checker& check, const std::string& key, const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  std::error_code code;
  if (!fs::is_directory(folder, code) || ::access(folder.c_str(), W_OK) != 0) {
    return check.Refuse(key, check.Quote(path) + ": its folder cannot be written to");
  }
  return true;
}

// The transfer log is appended to, or made when there is none; nothing is made while loading.
bool LogWritable(Checker& check, const std::string& key, const std::string& path) {
  struct stat status {};
  // A stat failure other than ENOENT is refused with its errno text; a log that does not exist
  // only needs a writable folder.
  if (::stat(path.c_str(), &status) != 0) {
    if (errno != ENOENT) return check.Refuse(key, check.Quote(path) + " cannot be opened for writing " + vxchip::ErrnoText(errno));
    return FolderWritable(check, key, path);
  }
  // Only a regular file is taken, so a folder or a device node named as the log is refused.
  if (!S_ISREG(status.st_mode)) return check.Refuse(key, check.Quote(path) + " is not a regular file");
  if (::access(path.c_str(), W_OK) != 0) return check.Refuse(key, check.Quote(path) + " cannot be opened for writing");
  return true;
}

// The files a scenario names: none may be named twice, however it is spelled, nor be the
// scenario file itself or a file the program writes for itself (a transfer log would grow into
// it, a flash file replace it).
class NamedFiles {
 public:
  // The scenario file and the program's own files are seeded first, so a named file that matches
  // one of them is refused with a message saying what it is.
  explicit NamedFiles(const std::string& scenarioFile) {
    named_.emplace_back("the scenario file itself", FileIdentity::Of(scenarioFile));
    for (const std::string& own : vxplat::OwnFiles()) {
      named_.emplace_back("the program's own file \"" + own + "\"", FileIdentity::Of(own));
    }
  }

  // Files are compared by FileIdentity::SameFile, not by spelling. A file that passes is recorded
  // under its key, so a later key that names it is refused as "the file of <key>".
  bool Add(Checker& check, const std::string& key, const std::string& path) {
    FileIdentity identity = FileIdentity::Of(path);
    for (const auto& [what, known] : named_) {
      if (known.SameFile(identity)) return check.Refuse(key, check.Quote(path) + " is " + what);
    }
    named_.emplace_back("the file of " + key, std::move(identity));
    return true;
  }

 private:
  std::vector<std::pair<std::string, FileIdentity>> named_;  // what the file is, for messages; identity
};

// The first bad key ends the device with a refusal. Keys that are left out keep ChipSpec's
// defaults, and keys are visited in the sorted order that nlohmann::json keeps.
bool Device(Checker& check, const std::string& at, const Json& item, NamedFiles& files, ScenarioDevice& device) {
  if (!ExpectType(check, at, item, item.is_object(), "an object")) return false;
  ChipSpec& spec = device.spec;
  std::optional<ULONG> productId;
  for (const auto& [name, value] : item.items()) {
    // The key's name is cut short by Excerpt for messages; "at" is already short, for example
    // devices[2].
    const std::string key = at + "." + Excerpt(name, kScenarioMostQuoted);
    ULONG number = 0;
    unsigned count = 0;
    std::string text;
    if (name == "vid") {
      if (!HexNumber(check, key, value, 4, number)) return false;
      spec.vendorId = static_cast<USHORT>(number);
    } else if (name == "pid") {
      if (!HexNumber(check, key, value, 4, number)) return false;
      productId = number;
    } else if (name == "usb") {
      if (!Count(check, key, value, 2, 3, count)) return false;
      // 2 gives bcdUSB 0x0210 and 3 gives 0x0300.
      spec.bcdUSB = count == 3 ? 0x0300 : 0x0210;
    } else if (name == "family") {
      if (!Text(check, key, value, text)) return false;
      if (text == "vexor32") {
        spec.family = vxchip::Family::Vexor32;
      } else if (text == "vexor16") {
        spec.family = vxchip::Family::Vexor16;
      } else {
        return check.Refuse(key, Quoted(text) + " is neither \"vexor32\" nor \"vexor16\"");
      }
    } else if (name == "firmware_version") {
      if (!HexNumber(check, key, value, 8, number)) return false;
      spec.firmwareVersion = number;
    } else if (name == "interfaces") {
      if (!Count(check, key, value, 1, 8, count)) return false;
      spec.interfaces = static_cast<UCHAR>(count);
    } else if (name == "serial") {
      if (!Text(check, key, value, text)) return false;
      // Text has already refused an empty serial, so the rule is 1 to 15 ASCII letters and digits;
      // isalnum gets an unsigned char.
      if (text.size() > 15 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
        return check.Refuse(key, Quoted(text) + " is not 1 to 15 ASCII letters and digits");
      }
      spec.serial = vxplat::FromUtf8(text);
    } else if (name == "stored_configuration") {
      vxchip::Record record{};
      if (!ParseRecord(check, key, value, record)) return false;
      spec.storedConfiguration = record;
    } else if (name == "stored_checksum_valid") {
      if (!Flag(check, key, value, spec.storedChecksumValid)) return false;
    } else if (name == "flash_file") {
      // The path is registered before it is read, so a clash with another file is reported first.
      // The file must then read as a flash file, and its folder must be writable.
      if (!Path(check, key, value, spec.flashFile) || !files.Add(check, key, spec.flashFile)) return false;
      std::optional<vxchip::Record> stored;
      std::string problem;
      if (!vxchip::ReadFlashFile(spec.flashFile, stored, problem)) {
        return check.Refuse(key, check.Quote(spec.flashFile) + " " + problem);
      }
      if (!FolderWritable(check, key, spec.flashFile)) return false;
    } else if (name == "fail_configuration_reads") {
      // Up to 1000000 failing reads; 0 arms nothing.
      if (!Count(check, key, value, 0, 1000000, device.failConfigurationReads)) return false;
    } else if (name == "fail_configuration_writes") {
      if (!Count(check, key, value, 0, 1000000, device.failConfigurationWrites)) return false;
    } else if (name == "fail_open") {
      if (!Flag(check, key, value, device.failOpen)) return false;
    } else {
      return check.Refuse(key, "unknown key");
    }
  }
  // A device takes its record either from stored_configuration or from a flash file, never both.
  // The check comes after the loop so that it sees both keys.
  if (spec.storedConfiguration && !spec.flashFile.empty()) {
    return check.Refuse(at + ".flash_file", "cannot be combined with stored_configuration");
  }
  // pid is held apart during the loop and set on the spec only once every key has passed.
  if (productId) spec.productId = static_cast<USHORT>(*productId);
  return true;
}

// Serials name the device instances, whose names the configuration manager compares without
// regard to case: "ab" and "AB" would be one device.
std::string SerialKey(std::u16string_view serial) {
  std::string key = vxplat::ToUtf8(serial);
  // For example, "ab12" becomes "AB12".
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

// The scenario file's folder anchors relative paths, and its identity seeds NamedFiles. A top
// level without "devices" is refused before any key is read.
bool Parse(const Json& root, const std::string& file, Scenario& scenario, std::string& error) {
  Checker check(error, FolderOf(file));
  NamedFiles files(file);
  if (!ExpectType(check, "(top level)", root, root.is_object(), "an object")) return false;
  if (!root.contains("devices")) return check.Refuse("devices", "missing");
  for (const auto& [name, value] : root.items()) {
    if (name == "transfer_log") {
      if (!Path(check, name, value, scenario.transferLog) || !LogWritable(check, name, scenario.transferLog) ||
          !files.Add(check, name, scenario.transferLog)) {
        return false;
      }
    } else if (name == "devices") {
      if (!ExpectType(check, name, value, value.is_array(), "an array")) return false;
      // The device count is refused before any device is read.
      if (value.size() > kScenarioMostDevices) {
        return check.Refuse(name, "holds " + std::to_string(value.size()) + " devices, more than the " +
                                      std::to_string(kScenarioMostDevices) + " one USB bus addresses");
      }
      for (std::size_t i = 0; i < value.size(); ++i) {
        ScenarioDevice device;
        // Each device is named by its index in refusals, for example devices[2].vid.
        if (!Device(check, "devices[" + std::to_string(i) + "]", value[i], files, device)) return false;
        scenario.devices.push_back(std::move(device));
      }
    } else {
      return check.Refuse(Excerpt(name, kScenarioMostQuoted), "unknown key");
    }
  }
  // The missing serials get free numbers.
  std::map<std::string, std::size_t> used;
  // Serials given in the file are checked first, keeping the index of each serial's first holder.
  // For example, devices[0] "ab" and devices[1] "AB" refuse devices[1] with a note that case does
  // not count.
  for (std::size_t i = 0; i < scenario.devices.size(); ++i) {
    const auto& serial = scenario.devices[i].spec.serial;
    if (serial.empty()) continue;
    auto [it, fresh] = used.emplace(SerialKey(serial), i);
    if (!fresh) {
      const auto& first = scenario.devices[it->second].spec.serial;
      return check.Refuse("devices[" + std::to_string(i) + "].serial",
                          Quoted(vxplat::ToUtf8(serial)) + " is already the serial of devices[" + std::to_string(it->second) +
                              "]" + (first == serial ? "" : " (as " + Quoted(vxplat::ToUtf8(first)) + ": case does not count)"));
    }
  }
  // Then each device without a serial takes the next 12-digit number not already used. If
  // devices[0] holds "000000000001", a device with none gets "000000000002". next only grows, so
  // two generated serials never match.
  unsigned next = 1;
  for (auto& device : scenario.devices) {
    while (device.spec.serial.empty()) {
      auto candidate = vxplat::Format(u"%012u", next++);
      if (!used.contains(SerialKey(candidate))) device.spec.serial = candidate;
    }
  }
  return true;
}

}  // namespace

bool LoadScenario(const std::string& path, Scenario& scenario, std::string& error) {
  // The scenario is reset first and assigned only at the end, so a refusal leaves it empty, not
  // half filled.
  scenario = {};
  // Every refusal is one line that names the file: what comes from the file is shown escaped.
  const auto refuse = [&](const std::string& key, const std::string& problem) {
    // The whole message, path included, passes through PrintableText, so a newline in a path or
    // key still gives one line.
    error = PrintableText(path + ": " + (key.empty() ? "" : key + ": ") + problem);
    return false;
  };
  std::string text;
  std::string problem;
  struct stat status {};
  // One byte more than a file may hold tells a file that holds too much.
  switch (vxchip::ReadRegularFile(path, kScenarioMostBytes + 1, text, problem, &status)) {
    // A missing file is reported with ENOENT's text.
    case vxchip::FileRead::Missing: return refuse("", "cannot be read " + vxchip::ErrnoText(ENOENT));
    case vxchip::FileRead::Refused: return refuse("", problem);
    case vxchip::FileRead::Read: break;
  }
  // The message takes the size from status.st_size, because text stops one byte past the limit.
  if (text.size() > kScenarioMostBytes) {
    return refuse("", "holds " + std::to_string(status.st_size) + " bytes, more than the " +
                          std::to_string(kScenarioMostBytes) + " a scenario file may hold");
  }
  Json root;
  std::string key;
  if (!ReadScenarioJson(text, root, key, problem)) return refuse(key, problem);
  Scenario parsed;
  if (!Parse(root, path, parsed, problem)) return refuse("", problem);
  parsed.file = path;
  scenario = std::move(parsed);
  return true;
}

// One device with ChipSpec's defaults, the serial the numbering in Parse would give a first
// device, and no transfer log.
Scenario DefaultScenario() {
  Scenario scenario;
  ScenarioDevice device;
  device.spec.serial = u"000000000001";
  scenario.devices.push_back(device);
  return scenario;
}

std::unique_ptr<SimulatedHost> BuildSimulatedHost(const Scenario& scenario, std::string& error) {
  auto host = std::make_unique<SimulatedHost>();
  for (std::size_t i = 0; i < scenario.devices.size(); ++i) {
    const ScenarioDevice& device = scenario.devices[i];
    try {
      // AddChip may throw std::invalid_argument, caught below; chips already added are discarded
      // with the host.
      SimulatedChip& chip = host->AddChip(device.spec);
      if (device.failConfigurationReads > 0) {
        // Configuration reads time out for as many attempts as failConfigurationReads.
        chip.FailNext(Step::ConfigurationGet, Failure::Timeout(), device.failConfigurationReads);
      }
      if (device.failConfigurationWrites > 0) {
        // A write count arms both the set and the erase step with a time-out.
        chip.FailNext({Step::ConfigurationSet, Step::ConfigurationErase}, Failure::Timeout(),
                      device.failConfigurationWrites);
      }
      // fail_open makes every device-file open fail with ERROR_ACCESS_DENIED, not only the next
      // one.
      if (device.failOpen) chip.FailAlways(Step::DeviceFile, Failure::Error(ERROR_ACCESS_DENIED));
    } catch (const std::invalid_argument& e) {
      // A flash file that changed since the scenario was loaded: "<path>: <problem>".
      std::string what = e.what();
      const std::string& flash = device.spec.flashFile;
      // The absolute flash path at the front of the message is replaced by its shown form, as
      // Parse quotes it.
      if (what.starts_with(flash + ": ")) what = ShownPath(flash, FolderOf(scenario.file)) + what.substr(flash.size());
      error = PrintableText(scenario.file + ": devices[" + std::to_string(i) + "]: " + what);
      return nullptr;
    }
  }
  // Last, so that a refusal before it leaves no file behind.
  std::string problem;
  // An empty transferLog means that the scenario named none.
  if (!scenario.transferLog.empty() && !host->SetTransferLog(scenario.transferLog, problem)) {
    error = PrintableText(scenario.file + ": transfer_log: " + QuotedPath(scenario.transferLog, FolderOf(scenario.file)) +
                          " " + problem);
    return nullptr;
  }
  return host;
}

}  // namespace vxusb
