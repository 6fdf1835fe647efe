// Fuzz entry point: the scenario file named by VEXOR_SIMULATION. The input is the file's bytes. It
// lies in a folder of its own, beside files that its paths may name: a stored record, a short
// file, a FIFO, a folder, a link to the record, a second name of the record, and a link to a file
// that is not there yet.
//
// Properties: a refusal is exactly one printable line that begins with the file's path, and the
// scenario is then empty; loading creates, removes and changes no file in the folder; a loaded
// scenario has serials of 1 to 15 letters and digits that differ without regard to case, and it
// builds (without its transfer log, which would be made) into a host with one chip per device.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/usb/scenario.h"
#include "platform/win32/wtext.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

std::string g_folder;
std::string g_scenario;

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
  std::set<std::string> serials;
  for (const auto& device : scenario.devices) {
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
  {
    std::ofstream out(g_scenario, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const auto before = Snapshot();
  vxusb::Scenario scenario;
  std::string error;
  const bool loaded = vxusb::LoadScenario(g_scenario, scenario, error);
  vxfuzz::Require(Snapshot() == before, "loading leaves the folder as it was");
  if (loaded) {
    CheckLoaded(scenario);
  } else {
    vxfuzz::Require(error.rfind(g_scenario + ": ", 0) == 0, "a refusal names the file", error);
    vxfuzz::Require(vxfuzz::PrintableLine(error), "a refusal is one printable line", error);
    vxfuzz::Require(scenario.devices.empty() && scenario.transferLog.empty(), "a refused scenario is empty");
  }
  return 0;
}
