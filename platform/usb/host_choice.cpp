#include "platform/usb/host_choice.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/usb/scenario.h"
#include "platform/usb/system_host.h"

namespace vxusb {
namespace {

// What a VEXOR_SIMULATION value asks for, read and checked. Building the simulated host makes its
// transfer log, so that waits until the start can no longer be refused: one refused meanwhile
// leaves no file.
struct HostPlan {
  std::unique_ptr<DeviceHost> built;  // the system host, which makes no file
  Scenario scenario;                  // else the simulated chips
};

// Unset, empty or "none": the chips on this machine's USB. "none" can be set where unset means a
// simulated chip (scripts/run).
bool MeansRealChips(const char* simulation) {
  return !simulation || simulation[0] == '\0' || std::string_view(simulation) == "none";
}

bool PlanHost(const char* simulation, HostPlan& plan, std::string& error) {
  if (MeansRealChips(simulation)) return (plan.built = MakeSystemHost(error)) != nullptr;
  if (std::string_view(simulation) == "default") {
    plan.scenario = DefaultScenario();
    return true;
  }
  return LoadScenario(simulation, plan.scenario, error);
}

std::unique_ptr<DeviceHost> BuildHost(HostPlan& plan, std::string& error) {
  if (plan.built) return std::move(plan.built);
  return BuildSimulatedHost(plan.scenario, error);
}

std::mutex g_mutex;  // guards the two below
// Never destroyed: a worker may still be inside the host while exit() runs the static destructors.
std::unique_ptr<DeviceHost>& g_startupHost = *new std::unique_ptr<DeviceHost>;
DeviceHost* g_current = nullptr;

std::mutex g_installMutex;  // one installation at a time; taken before g_mutex
std::optional<HostPlan> g_plan;  // guarded by g_installMutex: chosen, not built yet

constexpr const char* kVariable = "VEXOR_SIMULATION";

// The message of a refused VEXOR_SIMULATION names the variable; the system host's name their own.
bool Refuse(const char* simulation, std::string& error) {
  if (!MeansRealChips(simulation)) error = std::string(kVariable) + ": " + error;
  return false;
}

bool Choose(std::string& error) {
  const char* simulation = std::getenv(kVariable);
  HostPlan plan;
  if (!PlanHost(simulation, plan, error)) return Refuse(simulation, error);
  g_plan = std::move(plan);
  return true;
}

// Builds the chosen host and makes it the one in force.
bool Install(std::string& error) {
  auto host = BuildHost(*g_plan, error);
  g_plan.reset();
  if (!host) return Refuse(std::getenv(kVariable), error);
  std::lock_guard lock(g_mutex);
  g_startupHost = std::move(host);
  g_current = g_startupHost.get();
  return true;
}

// The host in force, built at the first call, even when several threads get here (the chosen one,
// chosen first when nobody did); null with the message in `error` when it cannot be had. With
// g_installMutex held.
DeviceHost* HostInForce(std::string& error) {
  {
    std::lock_guard lock(g_mutex);
    if (g_current) return g_current;
    if (g_startupHost) return g_current = g_startupHost.get();
  }
  if ((!g_plan && !Choose(error)) || !Install(error)) return nullptr;
  std::lock_guard lock(g_mutex);
  return g_current;
}

}  // namespace

std::unique_ptr<DeviceHost> MakeHost(const char* simulation, std::string& error) {
  HostPlan plan;
  return PlanHost(simulation, plan, error) ? BuildHost(plan, error) : nullptr;
}

bool InstallHostFromEnvironment(std::string& error) {
  std::lock_guard install(g_installMutex);
  if (!Choose(error)) return false;
  std::lock_guard lock(g_mutex);  // the next use builds the chosen host
  g_startupHost.reset();
  g_current = nullptr;
  return true;
}

bool BuildChosenHost(std::string& error) {
  std::lock_guard install(g_installMutex);
  return HostInForce(error) != nullptr;
}

DeviceHost& CurrentHost() {
  {
    std::lock_guard lock(g_mutex);
    if (g_current) return *g_current;
  }
  std::lock_guard install(g_installMutex);
  std::string error;
  DeviceHost* host = HostInForce(error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::exit(EXIT_FAILURE);
  }
  return *host;
}

DeviceHost* SetHost(DeviceHost* host) {
  std::lock_guard lock(g_mutex);
  DeviceHost* previous = g_current;
  g_current = host ? host : g_startupHost.get();
  return previous;
}

}  // namespace vxusb
