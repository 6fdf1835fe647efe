// Scenario files: the simulated chips of a run, as JSON.
//
//   { "transfer_log": "requests.log",
//     "devices": [ { "vid": "0x2B1E", "pid": "0x7E32", "usb": 3, "family": "vexor32",
//                    "firmware_version": "0x0105", "interfaces": 2, "serial": "000000000001",
//                    "stored_configuration": "<304 hex digits>", "stored_checksum_valid": true,
//                    "flash_file": "chip0.flash",
//                    "fail_configuration_reads": 0, "fail_configuration_writes": 0,
//                    "fail_open": false } ] }
//
// "devices" is required; every other key is optional, and no key may be given twice. Defaults:
// vid 0x2B1E, family vexor32, pid the family's default, usb 3, firmware 0x0105, 2 interfaces,
// serials 000000000001, 000000000002, ... (skipping those given), nothing stored. Numbers written
// as strings are "0x" and hex digits (at most 4 for vid and pid, 8 for the firmware version).
// "usb" is 2 (bcdUSB 0x0210) or 3 (0x0300); "interfaces" 1 to 8 (with 1, the device library has
// no associated interface to set the pipes' time-outs through, so the chip cannot be opened while
// its channel configuration names pipes, as every valid one does); "serial" 1 to 15 ASCII letters
// and digits, unique in the file without regard to case. "stored_configuration" and "flash_file"
// exclude each other. Relative paths are taken from the scenario file's folder, as the kernel
// takes them ("link/.." is the folder above the link's target); a path holds no NUL and ends in a
// file name. No two paths may reach one file, however spelled (links, "..", hard links, a link to
// a file not made yet), nor reach the scenario file or a file the program writes itself (its log
// file). A flash file is one file for reads and saves: each save replaces the file named, keeping
// its mode, so a flash file that is a symbolic link is refused (name the file it leads to).
// fail_configuration_reads N: the next N configuration gets time out; opening the device makes
// one, so these are the next N opens, each failing its read attempt, write or erase ("Open
// FAILED! VX_Open" in the log, the request itself never sent); fail_configuration_writes
// N: the next N sets or erases time out; fail_open: the device file cannot be opened (access
// denied). stored_checksum_valid false: the stored record's checksum is damaged.
//
// A file is used whole or not at all: a missing or unreadable file or one that is not a regular
// file, bad JSON, an unknown key, a wrong type, a bad number or hex string, or a path that cannot
// be used is refused with one line that names the file and, where there is one, the key. What the
// line quotes from the file is shown as written, control characters escaped. Loading creates no
// file; building the host creates the transfer log, last.
//
// Bounds, far above what a real file needs, so that no file makes loading take much memory or a
// refusal a long line: the constants below. A file above them is refused in one line, before a
// larger file is read whole or a deeper document is built; loading takes a few times the file's
// size at most. A refusal quotes at most kScenarioMostQuoted bytes of any one text of the file (a
// value, a key path, a path, a token): a longer one shows its start and its end around "...".
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/usb/simulated_host.h"

namespace vxusb {

inline constexpr std::size_t kScenarioMostBytes = 1 << 20;  // the file's size: 1 MiB
inline constexpr std::size_t kScenarioMostDepth = 8;        // objects and arrays within each other; the format uses 3
inline constexpr std::size_t kScenarioMostValues = 4096;    // values of any kind in the file, containers included
inline constexpr std::size_t kScenarioMostText = 4096;      // bytes of a key or a string: the longest path Linux takes
inline constexpr std::size_t kScenarioMostDevices = 127;    // as many devices as one USB bus addresses
inline constexpr std::size_t kScenarioMostQuoted = 64;      // bytes of one text of the file in a refusal

struct ScenarioDevice {
  ChipSpec spec;
  unsigned failConfigurationReads = 0;
  unsigned failConfigurationWrites = 0;
  bool failOpen = false;
};

struct Scenario {
  std::string file;         // the scenario file, for messages; empty for the default scenario
  std::string transferLog;  // empty: none
  std::vector<ScenarioDevice> devices;
};

// Reads and checks a scenario file. False with the message in `error` when it is refused.
bool LoadScenario(const std::string& path, Scenario& scenario, std::string& error);
// The scenario of VEXOR_SIMULATION=default: one Vexor32 on USB 3 with factory settings.
Scenario DefaultScenario();
// A simulated host with the scenario's chips and failures. Null with one line naming the file and
// the key in `error` when it cannot be built (a flash file or transfer log that became unusable
// since loading); nothing is created then.
std::unique_ptr<SimulatedHost> BuildSimulatedHost(const Scenario& scenario, std::string& error);

}  // namespace vxusb
