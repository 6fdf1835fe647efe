// The simulated host: in-process Vexor chips on a pretend bus, for tests and for running the
// program without a chip. Each chip has its identity in the configuration manager (interface
// path, instance id, device node, hardware ids), a firmware model (chip/chip_model.h) and
// switchable failures (simulated_failures.h), and records the latest requests it is sent.
//
//   vxusb::SimulatedHost host;
//   vxusb::ScopedHost scoped(host);
//   auto& chip = host.AddChip({.family = vxchip::Family::Vexor16, .bcdUSB = 0x0210});
//   chip.FailNext(vxusb::Step::ConfigurationGet, vxusb::Failure::Timeout());
//   ... drive the VX_ API ...
//   EXPECT_EQ(chip.Transfers()[0].SetupHex(), "C0 CF 01 00 00 00 98 00");
//
// All methods may be called from any thread. A chip reference stays valid until the host is
// destroyed; Reset unplugs every chip for good and starts an empty bus.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb/chip/chip_model.h"
#include "platform/usb/device_host.h"
#include "platform/usb/device_names.h"
#include "platform/usb/host_choice.h"
#include "platform/usb/simulated_failures.h"
#include "platform/usb/vexor_ids.h"

namespace vxusb {

// How a chip is made. Every field has a default: AddChip({}) is a Vexor32 with factory settings
// on USB 3, with two interfaces and the next free serial number.
struct ChipSpec {
  vxchip::Family family = vxchip::Family::Vexor32;
  USHORT vendorId = kMakerVendorId;
  std::optional<USHORT> productId;  // default: the family's default product id
  USHORT bcdUSB = 0x0300;           // 0x0300 and above USB 3; 0x0210 USB 2
  ULONG firmwareVersion = 0x0105;
  UCHAR interfaces = 2;
  std::u16string serial;  // factory serial string and instance serial; default 000000000001, ...
  std::optional<vxchip::Record> factoryConfiguration;  // replaces the factory record built from the above
  std::optional<vxchip::Record> storedConfiguration;   // stored at power-up (not with flashFile)
  bool storedChecksumValid = true;
  std::string flashFile;                 // stored record loaded from / saved to this file
  std::map<ULONG, ULONG> registers;      // register values at power-up
  std::u16string interfacePath;          // default \\?\USB#VID_vvvv&PID_pppp#serial#{class}
  std::u16string instanceId;             // default USB\VID_vvvv&PID_pppp\serial
  std::optional<std::u16string> hardwareIds;  // raw multi-string; default from the configuration in
                                              // force: USB\VID_v&PID_p&REV_r, USB\VID_v&PID_p
  GUID interfaceClass = kPyreneInterfaceClass;
};

// How many of its latest requests, pipe policies and pipe aborts a chip keeps for tests to look at;
// older ones are forgotten, so that a long run takes no more memory as it goes.
inline constexpr std::size_t kChipRecordsKept = 1024;

// One request as the chip saw it.
struct RecordedRequest {
  std::array<UCHAR, 8> setup{};  // the 8 bytes on the wire
  std::vector<UCHAR> data;       // host to device: the data stage sent; device to host: the bytes delivered
  bool descriptor = false;       // sent by WinUsb_GetDescriptor (else WinUsb_ControlTransfer)
  bool ok = false;               // what the call returned
  DWORD error = ERROR_SUCCESS;   // its last error when it failed
  ULONG transferred = 0;
  DWORD timeoutMs = 0;           // the control pipe's time-out in force (control transfers)
  UCHAR interfaceNumber = 0;     // the interface whose handle carried it

  // "C0 CF 01 00 00 00 98 00"
  std::string SetupHex() const;
  // The data as "01 02 ..." ("" for none).
  std::string DataHex() const;
};

struct PipePolicyCall {
  UCHAR interfaceNumber;
  UCHAR pipe;
  DWORD timeoutMs;
  friend bool operator==(const PipePolicyCall&, const PipePolicyCall&) = default;
};

struct PipeCall {
  UCHAR interfaceNumber;
  UCHAR pipe;
  friend bool operator==(const PipeCall&, const PipeCall&) = default;
};

// The 8 setup bytes of a request, for comparing with RecordedRequest::setup.
std::array<UCHAR, 8> SetupBytes(UCHAR requestType, UCHAR request, USHORT value, USHORT index, USHORT length);

class SimulatedHost;

class SimulatedChip {
 public:
  SimulatedChip(const SimulatedChip&) = delete;
  SimulatedChip& operator=(const SimulatedChip&) = delete;

  std::size_t Index() const { return index_; }  // place in the host's list of chips
  const std::u16string& InterfacePath() const { return path_; }
  const std::u16string& InstanceId() const { return instanceId_; }
  DEVINST DeviceNode() const { return node_; }

  // The next `count` occurrences of the step fail, after `after` occurrences that go through.
  void FailNext(Step step, Failure failure, unsigned count = 1, unsigned after = 0);
  // The same for several steps sharing one count (e.g. set and erase: "the next N writes").
  void FailNext(std::initializer_list<Step> steps, Failure failure, unsigned count = 1);
  // Every occurrence of the step fails until ClearFailures.
  void FailAlways(Step step, Failure failure);
  void ClearFailures();

  // Unplugged: gone from every list and lookup; its open files fail with ERROR_DEVICE_NOT_CONNECTED.
  void Unplug();
  // Back on the bus, with the same identity and firmware state (open files stay dead).
  void Plug();
  bool Plugged() const;

  // The latest requests (kChipRecordsKept) in the order sent: control transfers only, descriptor
  // requests only, or both.
  std::vector<RecordedRequest> Transfers() const;
  std::vector<RecordedRequest> DescriptorRequests() const;
  std::vector<RecordedRequest> Requests() const;
  std::vector<PipePolicyCall> PipePolicies() const;
  std::vector<PipeCall> AbortedPipes() const;
  void ClearRecords();

  // Device files open on this chip, and interface handles that hold one of its interfaces.
  int OpenFiles() const;
  int ClaimedInterfaces() const;

  // The firmware's state.
  vxchip::Record ConfigurationAnswer() const;
  vxchip::Record ConfigurationInForce() const;
  std::optional<vxchip::Record> StoredConfiguration() const;
  ULONG Register(ULONG address) const;
  void SetRegister(ULONG address, ULONG value);

  // The simulator's own state of the chip (not for tests).
  struct State;
  State& Internal() const { return *state_; }

 private:
  friend class SimulatedHost;
  SimulatedChip(std::shared_ptr<State> state, std::size_t index, std::u16string path, std::u16string instanceId,
                DEVINST node);

  std::shared_ptr<State> state_;
  std::size_t index_;
  std::u16string path_;
  std::u16string instanceId_;
  DEVINST node_;
};

class SimulatedHost : public DeviceHost {
 public:
  SimulatedHost();
  ~SimulatedHost() override;
  SimulatedHost(const SimulatedHost&) = delete;
  SimulatedHost& operator=(const SimulatedHost&) = delete;

  // Plugs in a chip. Throws std::invalid_argument for a spec it cannot build (a path that is
  // already present, a flash file that cannot be read, both a stored record and a flash file).
  SimulatedChip& AddChip(ChipSpec spec = {});
  std::size_t ChipCount() const;
  SimulatedChip& Chip(std::size_t index);

  // Unplugs every chip for good and clears the host's own failures and hooks.
  void Reset();

  // The interface listing after `after` successful ones fails once with `result`
  // (CM_Get_Device_Interface_List_SizeW and CM_Get_Device_Interface_ListW both list).
  void FailListing(CONFIGRET result, unsigned after = 0);
  // Runs `action` once, right after the next listing (to plug or unplug chips between the size
  // query and the list query).
  void OnNextListing(std::function<void()> action);
  // Runs `hook` on the sending thread with the 8 setup bytes of every request to any chip, before
  // the chip takes it and outside the bus's lock, so that a test can hold a request in flight
  // (null: none).
  void BeforeEachRequest(std::function<void(const std::array<UCHAR, 8>& setup)> hook);

  // Appends one line per request to a file: chip index, setup bytes, outcome, data in hex. A line
  // that the disk refuses is lost whole; the next one that reaches the file follows a line saying
  // how many are missing there. False with the reason in `error` when it cannot be opened for
  // appending or is not a regular file (which is never opened in a way that could block).
  bool SetTransferLog(const std::string& path, std::string& error);

  // DeviceHost
  CONFIGRET ListInterfacePaths(const GUID& interfaceClass, std::u16string_view deviceId,
                               std::vector<std::u16string>& paths) override;
  CONFIGRET GetInstanceId(std::u16string_view interfacePath, std::u16string& instanceId) override;
  CONFIGRET LocateDeviceNode(std::u16string_view instanceId, DEVINST& node) override;
  CONFIGRET GetHardwareIds(DEVINST node, std::u16string& multiString) override;
  HostResult Open(std::u16string_view interfacePath, std::shared_ptr<HostDevice>& device) override;

  struct Bus;

 private:
  std::shared_ptr<Bus> bus_;
};

}  // namespace vxusb
