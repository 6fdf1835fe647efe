// The host in force, and its choice at start-up from the environment variable VEXOR_SIMULATION:
//   unset, empty or "none"
//                    the system host: the chips on this machine's USB (system_host.h), among
//                    them those with the identities that VEXOR_USB_IDS adds
//   "default"        the simulated host with one Vexor32 on USB 3, factory settings, firmware 0x0105
//   anything else    the path of a scenario file (scenario.h) describing the simulated chips
#pragma once

#include <memory>
#include <string>

#include "platform/usb/device_host.h"

namespace vxusb {

// Builds the host that a VEXOR_SIMULATION value asks for (null: unset). Null, with one line
// naming the file and the key in `error`, when a scenario is refused.
std::unique_ptr<DeviceHost> MakeHost(const char* simulation, std::string& error);

// Chooses the host from VEXOR_SIMULATION, reads and checks its settings, and makes it the host in
// force for the rest of the process. It is built by BuildChosenHost, or else at its first use
// (CurrentHost): a scenario's transfer log is made only then, so that a start refused in between
// leaves no file. False with
// the message in `error` when the scenario, or without one a malformed VEXOR_USB_IDS, is refused:
// nothing is installed, and the program must not start. Call it once at start-up.
bool InstallHostFromEnvironment(std::string& error);

// Builds the host that InstallHostFromEnvironment chose now, rather than at its first use: the
// program's start does it once nothing else can refuse the start, so that a file the host cannot
// make any more refuses the start in one line instead of ending the program in an operation. True
// when a host is in force; false with the message in `error`.
bool BuildChosenHost(std::string& error);

// The host in force. The first call builds the host that InstallHostFromEnvironment chose, or
// chooses it first when nobody did; a refused scenario or id list, or a transfer log that cannot be
// made any more, then ends the process with its message on standard error, so that nothing ever
// runs against half-read settings.
DeviceHost& CurrentHost();

// Makes `host` the host in force (not owned; it must outlive its use) and returns the previous
// one (null if none was chosen yet). Null brings back the start-up choice. Devices opened before
// stay with the host that opened them.
DeviceHost* SetHost(DeviceHost* host);

// Installs a host for the lifetime of the object (tests).
class ScopedHost {
 public:
  explicit ScopedHost(DeviceHost& host) : previous_(SetHost(&host)) {}
  ~ScopedHost() { SetHost(previous_); }
  ScopedHost(const ScopedHost&) = delete;
  ScopedHost& operator=(const ScopedHost&) = delete;

 private:
  DeviceHost* previous_;
};

}  // namespace vxusb
