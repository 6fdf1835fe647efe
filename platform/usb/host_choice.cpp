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

const char* kVariable = "VEXOR_SIMULATION";

}  // namespace

std::unique_ptr<DeviceHost> MakeHost(const char* simulation, std::string& error) {
  if (!simulation || simulation[0] == '\0') return MakeSystemHost(error);
  Scenario scenario;
  if (std::string_view(simulation) == "default") {
    scenario = DefaultScenario();
  } else if (!LoadScenario(simulation, scenario, error)) {
    return nullptr;
  }
  return BuildSimulatedHost(scenario, error);
}

bool InstallHostFromEnvironment(std::string& error) {
  auto host = MakeHost(std::getenv(kVariable), error);
  if (!host) {
    error = std::string(kVariable) + ": " + error;
    return false;
  }
  std::lock_guard lock(g_mutex);
  g_startupHost = std::move(host);
  g_current = g_startupHost.get();
  return true;
}

DeviceHost& CurrentHost() {
  {
    std::lock_guard lock(g_mutex);
    if (g_current) return *g_current;
    if (g_startupHost) return *(g_current = g_startupHost.get());
  }
  std::string error;
  if (!InstallHostFromEnvironment(error)) {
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
