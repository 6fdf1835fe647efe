#include "platform/usb/scenario.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <stdexcept>

#include "platform/usb/chip/flash_store.h"
#include "platform/win32/wtext.h"

namespace vxusb {
namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Reports the first problem found; every check returns false once one is reported.
class Checker {
 public:
  explicit Checker(std::string& error) : error_(error) {}
  bool Refuse(const std::string& key, const std::string& problem) {
    error_ = key + ": " + problem;
    return false;
  }

 private:
  std::string& error_;
};

std::string TypeName(const Json& value) {
  if (value.is_number_integer()) return "an integer";
  if (value.is_number()) return "a number";
  if (value.is_array()) return "an array";
  if (value.is_object()) return "an object";
  if (value.is_null()) return "null";
  return std::string("a ") + value.type_name();
}

bool ExpectType(Checker& check, const std::string& key, const Json& value, bool ok, const char* expected) {
  return ok || check.Refuse(key, std::string("expected ") + expected + ", found " + TypeName(value));
}

bool ParseHex(std::string_view text, std::size_t maxDigits, ULONG& value) {
  if (text.size() < 3 || text.size() > 2 + maxDigits || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) {
    return false;
  }
  value = 0;
  for (char c : text.substr(2)) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    value = value * 16 + static_cast<ULONG>(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  return true;
}

bool HexNumber(Checker& check, const std::string& key, const Json& value, std::size_t maxDigits, ULONG& out) {
  if (!ExpectType(check, key, value, value.is_string(), "a string such as \"0x2B1E\"")) return false;
  const auto text = value.get<std::string>();
  if (!ParseHex(text, maxDigits, out)) {
    return check.Refuse(key, "\"" + text + "\" is not \"0x\" and 1 to " + std::to_string(maxDigits) + " hex digits");
  }
  return true;
}

bool Count(Checker& check, const std::string& key, const Json& value, unsigned low, unsigned high, unsigned& out) {
  if (!ExpectType(check, key, value, value.is_number_integer(), "an integer")) return false;
  const auto number = value.get<std::int64_t>();
  if (number < low || number > high) {
    return check.Refuse(key, std::to_string(number) + " is outside " + std::to_string(low) + " to " + std::to_string(high));
  }
  out = static_cast<unsigned>(number);
  return true;
}

bool Text(Checker& check, const std::string& key, const Json& value, std::string& out) {
  if (!ExpectType(check, key, value, value.is_string(), "a string")) return false;
  out = value.get<std::string>();
  return !out.empty() || check.Refuse(key, "is empty");
}

bool Flag(Checker& check, const std::string& key, const Json& value, bool& out) {
  if (!ExpectType(check, key, value, value.is_boolean(), "true or false")) return false;
  out = value.get<bool>();
  return true;
}

bool ParseRecord(Checker& check, const std::string& key, const Json& value, vxchip::Record& out) {
  std::string text;
  if (!Text(check, key, value, text)) return false;
  if (text.size() != 2 * vxchip::kRecordSize) {
    return check.Refuse(key, "holds " + std::to_string(text.size()) + " characters, not the 304 hex digits of a record");
  }
  for (std::size_t i = 0; i < vxchip::kRecordSize; ++i) {
    ULONG byte = 0;
    if (!ParseHex("0x" + text.substr(2 * i, 2), 2, byte)) {
      return check.Refuse(key, "\"" + text.substr(2 * i, 2) + "\" at digit " + std::to_string(2 * i + 1) + " is not hex");
    }
    out[i] = static_cast<UCHAR>(byte);
  }
  return true;
}

std::string Resolve(const fs::path& folder, const std::string& path) {
  const fs::path given(path);
  return (given.is_absolute() ? given : folder / given).lexically_normal().string();
}

bool FolderWritable(Checker& check, const std::string& key, const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  std::error_code code;
  if (!fs::is_directory(folder, code) || ::access(folder.c_str(), W_OK) != 0) {
    return check.Refuse(key, "\"" + path + "\": its folder cannot be written to");
  }
  return true;
}

bool Device(Checker& check, const std::string& at, const Json& item, const fs::path& folder, ScenarioDevice& device) {
  if (!ExpectType(check, at, item, item.is_object(), "an object")) return false;
  ChipSpec& spec = device.spec;
  std::optional<ULONG> productId;
  for (const auto& [name, value] : item.items()) {
    const std::string key = at + "." + name;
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
      spec.bcdUSB = count == 3 ? 0x0300 : 0x0210;
    } else if (name == "family") {
      if (!Text(check, key, value, text)) return false;
      if (text == "vexor32") {
        spec.family = vxchip::Family::Vexor32;
      } else if (text == "vexor16") {
        spec.family = vxchip::Family::Vexor16;
      } else {
        return check.Refuse(key, "\"" + text + "\" is neither \"vexor32\" nor \"vexor16\"");
      }
    } else if (name == "firmware_version") {
      if (!HexNumber(check, key, value, 8, number)) return false;
      spec.firmwareVersion = number;
    } else if (name == "interfaces") {
      if (!Count(check, key, value, 1, 8, count)) return false;
      spec.interfaces = static_cast<UCHAR>(count);
    } else if (name == "serial") {
      if (!Text(check, key, value, text)) return false;
      if (text.size() > 15 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
        return check.Refuse(key, "\"" + text + "\" is not 1 to 15 ASCII letters and digits");
      }
      spec.serial = vxplat::FromUtf8(text);
    } else if (name == "stored_configuration") {
      vxchip::Record record{};
      if (!ParseRecord(check, key, value, record)) return false;
      spec.storedConfiguration = record;
    } else if (name == "stored_checksum_valid") {
      if (!Flag(check, key, value, spec.storedChecksumValid)) return false;
    } else if (name == "flash_file") {
      if (!Text(check, key, value, text)) return false;
      spec.flashFile = Resolve(folder, text);
      std::optional<vxchip::Record> stored;
      std::string problem;
      if (!vxchip::ReadFlashFile(spec.flashFile, stored, problem)) {
        return check.Refuse(key, "\"" + spec.flashFile + "\" " + problem);
      }
      if (!FolderWritable(check, key, spec.flashFile)) return false;
    } else if (name == "fail_configuration_reads") {
      if (!Count(check, key, value, 0, 1000000, device.failConfigurationReads)) return false;
    } else if (name == "fail_configuration_writes") {
      if (!Count(check, key, value, 0, 1000000, device.failConfigurationWrites)) return false;
    } else if (name == "fail_open") {
      if (!Flag(check, key, value, device.failOpen)) return false;
    } else {
      return check.Refuse(key, "unknown key");
    }
  }
  if (spec.storedConfiguration && !spec.flashFile.empty()) {
    return check.Refuse(at + ".flash_file", "cannot be combined with stored_configuration");
  }
  if (productId) spec.productId = static_cast<USHORT>(*productId);
  return true;
}

bool Parse(const Json& root, const fs::path& folder, Scenario& scenario, std::string& error) {
  Checker check(error);
  if (!ExpectType(check, "(top level)", root, root.is_object(), "an object")) return false;
  if (!root.contains("devices")) return check.Refuse("devices", "missing");
  for (const auto& [name, value] : root.items()) {
    if (name == "transfer_log") {
      std::string path;
      if (!Text(check, name, value, path)) return false;
      scenario.transferLog = Resolve(folder, path);
      if (!std::ofstream(scenario.transferLog, std::ios::app)) {
        return check.Refuse(name, "\"" + scenario.transferLog + "\" cannot be opened for writing");
      }
    } else if (name == "devices") {
      if (!ExpectType(check, name, value, value.is_array(), "an array")) return false;
      for (std::size_t i = 0; i < value.size(); ++i) {
        ScenarioDevice device;
        if (!Device(check, "devices[" + std::to_string(i) + "]", value[i], folder, device)) return false;
        scenario.devices.push_back(std::move(device));
      }
    } else {
      return check.Refuse(name, "unknown key");
    }
  }
  // Serials name the device instances, so they must differ; the missing ones get free numbers.
  std::map<std::u16string, std::size_t> used;
  for (std::size_t i = 0; i < scenario.devices.size(); ++i) {
    const auto& serial = scenario.devices[i].spec.serial;
    if (serial.empty()) continue;
    auto [it, fresh] = used.emplace(serial, i);
    if (!fresh) {
      return check.Refuse("devices[" + std::to_string(i) + "].serial",
                          "\"" + vxplat::ToUtf8(serial) + "\" is already the serial of devices[" + std::to_string(it->second) + "]");
    }
  }
  unsigned next = 1;
  for (auto& device : scenario.devices) {
    while (device.spec.serial.empty()) {
      auto candidate = vxplat::Format(u"%012u", next++);
      if (!used.contains(candidate)) device.spec.serial = candidate;
    }
  }
  return true;
}

}  // namespace

bool LoadScenario(const std::string& path, Scenario& scenario, std::string& error) {
  scenario = {};
  std::ifstream in(path);
  std::error_code code;
  if (!in || fs::is_directory(path, code)) {
    error = path + ": cannot be read";
    return false;
  }
  Json root;
  try {
    root = Json::parse(in);
  } catch (const Json::parse_error& e) {
    std::string what = e.what();
    const auto cut = what.find("] ");
    error = path + ": not valid JSON: " + (cut == std::string::npos ? what : what.substr(cut + 2));
    return false;
  }
  Scenario parsed;
  std::string problem;
  if (!Parse(root, fs::absolute(path, code).parent_path(), parsed, problem)) {
    error = path + ": " + problem;
    return false;
  }
  scenario = std::move(parsed);
  return true;
}

Scenario DefaultScenario() {
  Scenario scenario;
  ScenarioDevice device;
  device.spec.serial = u"000000000001";
  scenario.devices.push_back(device);
  return scenario;
}

std::unique_ptr<SimulatedHost> BuildSimulatedHost(const Scenario& scenario, std::string& error) {
  auto host = std::make_unique<SimulatedHost>();
  if (!scenario.transferLog.empty() && !host->SetTransferLog(scenario.transferLog)) {
    error = scenario.transferLog + ": cannot be opened for writing";
    return nullptr;
  }
  try {
    for (const auto& device : scenario.devices) {
      SimulatedChip& chip = host->AddChip(device.spec);
      if (device.failConfigurationReads > 0) {
        chip.FailNext(Step::ConfigurationGet, Failure::Timeout(), device.failConfigurationReads);
      }
      if (device.failConfigurationWrites > 0) {
        chip.FailNext({Step::ConfigurationSet, Step::ConfigurationErase}, Failure::Timeout(),
                      device.failConfigurationWrites);
      }
      if (device.failOpen) chip.FailAlways(Step::DeviceFile, Failure::Error(ERROR_ACCESS_DENIED));
    }
  } catch (const std::invalid_argument& e) {
    error = e.what();
    return nullptr;
  }
  return host;
}

}  // namespace vxusb
