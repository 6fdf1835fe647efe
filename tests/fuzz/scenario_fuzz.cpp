// Fuzz entry point: the scenario file named by VEXOR_SIMULATION. The input is the file's bytes, or,
// when it starts with byte 0x01, a recipe for a large file: a prefix, a piece repeated up to a few
// thousand times beyond the loader's bounds, and a suffix. The file lies in a folder of its own,
// the current one, beside files that its paths may name: a stored record, a short file, a FIFO, a
// folder, a link to the record, a second name of the record, a link to a file that is not there
// yet, and the program's own file (own.log, declared as the log file is) with a link and a second
// name of it.
//
// Properties: a refusal is exactly one printable line that begins with the file's path, quotes no
// more of the file than the bounds allow, and the scenario is then empty; loading creates, removes
// and changes no file in the folder; a file beyond the size bound is refused; a loaded scenario
// has at most 127 devices, serials of 1 to 15 letters and digits that differ without regard to
// case, no path that reaches the program's own file, and it builds (without its transfer log,
// which would be made) into a host with one chip per device.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/process/own_files.h"
#include "platform/usb/scenario.h"
#include "platform/win32/wtext.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

std::string g_folder;
std::string g_scenario;
std::string g_own;  // the program's own file

// The file's bytes: the input itself, or the large file its recipe makes.
std::string FileBytes(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || data[0] != 0x01) return {reinterpret_cast<const char*>(data), size};
  vxfuzz::FuzzInput in(data + 1, size - 1);
  const auto take = [&in](std::size_t count) {
    const auto bytes = in.Bytes(count);
    return std::string(bytes.begin(), bytes.end());
  };
  const std::string prefix = take(in.Byte());
  std::string piece = take(1 + in.Byte() % 16);
  if (piece.empty()) piece = " ";  // the input ran out
  // Up to a little past the size bound, whatever the piece's length.
  const std::size_t most = (vxusb::kScenarioMostBytes + 4096) / piece.size();
  const std::size_t drawn = std::size_t{in.Word()} << 16 | in.Word();
  const std::size_t times = drawn % (most + 1);
  std::string file = prefix;
  file.reserve(prefix.size() + piece.size() * times + size);
  for (std::size_t i = 0; i < times; ++i) file += piece;
  return file + take(size);
}

// A path reaches the program's own file: the same file, or, for one not made yet, the same place.
bool ReachesOwnFile(const std::string& path) {
  struct stat own {};
  struct stat other {};
  if (::stat(g_own.c_str(), &own) == 0 && ::stat(path.c_str(), &other) == 0 && own.st_dev == other.st_dev &&
      own.st_ino == other.st_ino) {
    return true;
  }
  std::error_code ignored;
  return fs::weakly_canonical(path, ignored) == fs::weakly_canonical(g_own, ignored);
}

// Every file of the folder, with its kind and size.
std::map<std::string, std::pair<fs::file_type, std::uintmax_t>> Snapshot() {
  std::map<std::string, std::pair<fs::file_type, std::uintmax_t>> files;
  for (const auto& entry : fs::recursive_directory_iterator(g_folder)) {
    const auto type = entry.symlink_status().type();
    const auto size = type == fs::file_type::regular ? entry.file_size() : 0;
    files[entry.path().string()] = {type, size};
  }
  files.erase(g_scenario);
  return files;
}

void CheckLoaded(const vxusb::Scenario& scenario) {
  vxfuzz::Require(scenario.devices.size() <= vxusb::kScenarioMostDevices, "at most 127 devices");
  vxfuzz::Require(scenario.transferLog.empty() || !ReachesOwnFile(scenario.transferLog), "the transfer log is not the program's file",
                  scenario.transferLog);
  std::set<std::string> serials;
  for (const auto& device : scenario.devices) {
    vxfuzz::Require(device.spec.flashFile.empty() || !ReachesOwnFile(device.spec.flashFile),
                    "a flash file is not the program's file", device.spec.flashFile);
    const std::string serial = vxplat::ToUtf8(device.spec.serial);
    vxfuzz::Require(!serial.empty() && serial.size() <= 15 &&
                        std::all_of(serial.begin(), serial.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }),
                    "serials are 1 to 15 letters and digits", serial);
    std::string key = serial;
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    vxfuzz::Require(serials.insert(key).second, "serials differ without regard to case", serial);
  }
  vxusb::Scenario withoutLog = scenario;
  withoutLog.transferLog.clear();
  std::string error;
  const auto host = vxusb::BuildSimulatedHost(withoutLog, error);
  vxfuzz::Require(host != nullptr, "a loaded scenario builds", error);
  vxfuzz::Require(host->ChipCount() == scenario.devices.size(), "one chip per device");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = vxfuzz::PrivateFolder("scenario");
  const fs::path folder(g_folder);
  // The program's own files are named from the current folder.
  fs::current_path(folder);
  vxfuzz::Require(vxplat::DeclareOwnFile(u"own.log"), "the program's own file can be declared");
  g_own = (folder / "own.log").string();
  std::ofstream(g_own) << "a log line\r\r\n";
  fs::create_symlink("own.log", folder / "to_own.log");
  fs::create_hard_link(folder / "own.log", folder / "own_again.log");
  std::ofstream(folder / "stored.flash", std::ios::binary) << std::string(152, '\0');
  std::ofstream(folder / "short.flash", std::ios::binary) << "abc";
  fs::create_directory(folder / "sub");
  fs::create_symlink("stored.flash", folder / "link.flash");
  fs::create_hard_link(folder / "stored.flash", folder / "second.flash");
  fs::create_symlink("new.flash", folder / "ahead.log");
  vxfuzz::Require(mkfifo((folder / "fifo").c_str(), 0600) == 0, "the FIFO can be made");
  g_scenario = (folder / "scenario.json").string();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = FileBytes(data, size);
  {
    std::ofstream out(g_scenario, std::ios::binary | std::ios::trunc);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
  }
  const auto before = Snapshot();
  vxusb::Scenario scenario;
  std::string error;
  const bool loaded = vxusb::LoadScenario(g_scenario, scenario, error);
  vxfuzz::Require(Snapshot() == before, "loading leaves the folder as it was");
  vxfuzz::Require(file.size() <= vxusb::kScenarioMostBytes || !loaded, "a file beyond the size bound is refused");
  if (loaded) {
    CheckLoaded(scenario);
  } else {
    vxfuzz::Require(error.rfind(g_scenario + ": ", 0) == 0, "a refusal names the file", error);
    vxfuzz::Require(vxfuzz::PrintableLine(error), "a refusal is one printable line", error);
    // The path, the key path, a quoted value and the program's texts; escapes may take 6 bytes a byte.
    const std::size_t most = g_scenario.size() + 4 * (6 * vxusb::kScenarioMostQuoted + g_folder.size()) + 400;
    vxfuzz::Require(error.size() <= most, "a refusal quotes little of the file", std::to_string(error.size()));
    vxfuzz::Require(scenario.devices.empty() && scenario.transferLog.empty(), "a refused scenario is empty");
  }
  return 0;
}
