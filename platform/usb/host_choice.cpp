#include "platform/usb/host_choice.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/usb/scenario.h"
#include "platform/usb/system_host.h"

namespace vxusb {
namespace {

std::mutex g_mutex;  // guards the two below
std::unique_ptr<DeviceHost> g_startupHost;
DeviceHost* g_current = nullptr;

constexpr const char* kVariable = "VEXOR_SIMULATION";

// Unset, empty or "none": the chips on this machine's USB. "none" can be set where unset means a
// simulated chip (scripts/run).
bool MeansRealChips(const char* simulation) {
  return !simulation || simulation[0] == '\0' || std::string_view(simulation) == "none";
}

}  // namespace

std::unique_ptr<DeviceHost> MakeHost(const char* simulation, std::string& error) {
  if (MeansRealChips(simulation)) return MakeSystemHost(error);
  Scenario scenario;
  if (std::string_view(simulation) == "default") {
    scenario = DefaultScenario();
  } else if (!LoadScenario(simulation, scenario, error)) {
    return nullptr;
  }
  return BuildSimulatedHost(scenario, error);
}

namespace {

std::mutex g_installMutex;  // one installation at a time; taken before g_mutex

bool Install(std::string& error) {
  const char* simulation = std::getenv(kVariable);
  auto host = MakeHost(simulation, error);
  if (!host) {
    // The system host's messages name their own variable.
    if (!MeansRealChips(simulation)) error = std::string(kVariable) + ": " + error;
    return false;
  }
  std::lock_guard lock(g_mutex);
  g_startupHost = std::move(host);
  g_current = g_startupHost.get();
  return true;
}

}  // namespace

bool InstallHostFromEnvironment(std::string& error) {
  std::lock_guard install(g_installMutex);
  return Install(error);
}

DeviceHost& CurrentHost() {
  {
    std::lock_guard lock(g_mutex);
    if (g_current) return *g_current;
  }
  // First use without an installed host: choose it once, even when several threads get here.
  std::lock_guard install(g_installMutex);
  {
    std::lock_guard lock(g_mutex);
    if (g_current) return *g_current;
    if (g_startupHost) return *(g_current = g_startupHost.get());
  }
  std::string error;
  if (!Install(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(EXIT_FAILURE);
  }
  std::lock_guard lock(g_mutex);
  return *g_current;
}

DeviceHost* SetHost(DeviceHost* host) {
  std::lock_guard lock(g_mutex);
  DeviceHost* previous = g_current;
  g_current = host ? host : g_startupHost.get();
  return previous;
}

}  // namespace vxusb
