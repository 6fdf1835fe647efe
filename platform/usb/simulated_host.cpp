/*
 * Simulates a USB host bus in memory, with Windows-style results, for the simulated chips of a
 * run. SimulatedHost owns a Bus shared with every open device file; the Bus holds the chips, one
 * mutex, the test hooks and the transfer log. Each SimulatedChip keeps a State holding its chip
 * model, armed failures and call records, and the State uses the Bus's mutex as its own. A caller
 * lists interface paths, resolves an instance id, a device node and hardware ids, then opens a
 * SimulatedDevice and sends requests through it. Each step first asks State::Take whether an armed
 * failure hits this occurrence.
 */
#include "platform/usb/simulated_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/usb/chip/flash_store.h"
#include "platform/usb/chip/regular_file.h"
#include "platform/win32/file_stream.h"
#include "platform/win32/missing_lines.h"
#include "platform/win32/wtext.h"

namespace vxusb {

namespace {

// Adds a record, forgetting the oldest beyond kChipRecordsKept.
template <typename Record>
void Keep(std::deque<Record>& records, Record record) {
  records.push_back(std::move(record));
  // With kChipRecordsKept at N, the (N+1)th record drops the first, so a deque never holds more
  // than N.
  if (records.size() > kChipRecordsKept) records.pop_front();
}

// One armed failure; several steps may share it (and its count).
struct Armed {
  Failure failure;
  // Occurrences of the step that pass before any fails.
  unsigned skip = 0;
  // Occurrences that fail once skip is used up; at 0 the step acts normally again, though the
  // entry stays armed.
  unsigned remaining = 0;
  // Fails every occurrence, ignoring skip and remaining.
  bool always = false;
};

bool SameText(std::u16string_view a, std::u16string_view b) {
  // Lengths are compared first, so a path that is a prefix of another never matches; case is
  // ignored.
  return a.size() == b.size() && _wcsnicmp(a.data(), b.data(), a.size()) == 0;
}

// Each byte becomes two uppercase hex digits, separated by single spaces: bytes 0x80, 0x06 give
// "80 06", and no bytes give "". The 4-byte buffer holds a space, two digits and the NUL.
std::string Hex(const UCHAR* bytes, std::size_t count) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += byte;
  }
  return text;
}

// GET_DESCRIPTOR (80 06) is split by the descriptor type in wValue's high byte; vendor IN (C0) and
// vendor OUT (40) by bRequest. For example, 40 CF with wLength 0 is an erase, and with wLength 152
// it is a set.
Step Classify(const WINUSB_SETUP_PACKET& setup) {
  if (setup.RequestType == 0x80 && setup.Request == 0x06) {
    switch (setup.Value >> 8) {
      case 1: return Step::DeviceDescriptor;
      case 2: return Step::ConfigurationDescriptor;
      case 3: return Step::StringDescriptor;
      default: return Step::OtherRequest;
    }
  }
  if (setup.RequestType == 0xC0) {
    switch (setup.Request) {
      case 0xCF: return Step::ConfigurationGet;
      case 0xF1: return Step::FirmwareVersion;
      case 0x03: return Step::RegisterRead;
      default: return Step::OtherRequest;
    }
  }
  if (setup.RequestType == 0x40) {
    switch (setup.Request) {
      case 0xCF: return setup.Length == 0 ? Step::ConfigurationErase : Step::ConfigurationSet;
      case 0x03: return Step::RegisterWrite;
      default: return Step::OtherRequest;
    }
  }
  return Step::OtherRequest;
}

DWORD DefaultCode(Step step) {
  switch (step) {
    case Step::InstanceId: return CR_NO_SUCH_DEVICE_INTERFACE;
    case Step::DeviceNode: return CR_NO_SUCH_DEVNODE;
    case Step::HardwareIds: return CR_NO_SUCH_VALUE;
    case Step::DeviceFile: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
  }
}

// The CONFIGRET of a failed configuration manager step.
CONFIGRET ConfigResult(Step step, const Failure& failure) {
  // Only Error with a nonzero code keeps that code. Timeout, Stall, Short, FalseNoError and Unplug
  // all give the step's default, so Unplug on InstanceId returns CR_NO_SUCH_DEVICE_INTERFACE.
  return failure.kind == Failure::Kind::Error && failure.code != 0 ? failure.code : DefaultCode(step);
}

// The result of a failed device step that moves no data.
HostResult StepResult(Step step, const Failure& failure) {
  switch (failure.kind) {
    // Short has no meaning for a step that moves no data, so it falls through to the default code
    // below. FalseNoError is a failure whose error is 0.
    case Failure::Kind::Error: return HostResult::Failure(failure.code != 0 ? failure.code : DefaultCode(step));
    case Failure::Kind::Timeout: return HostResult::Failure(ERROR_SEM_TIMEOUT);
    case Failure::Kind::Stall: return HostResult::Failure(ERROR_GEN_FAILURE);
    case Failure::Kind::FalseNoError: return HostResult::Failure(ERROR_SUCCESS);
    case Failure::Kind::Unplug:
      // An unplugged device file is reported as a missing file, the way CreateFileW reports it.
      return HostResult::Failure(step == Step::DeviceFile ? ERROR_FILE_NOT_FOUND : ERROR_DEVICE_NOT_CONNECTED);
    case Failure::Kind::Short: break;
  }
  return HostResult::Failure(DefaultCode(step));
}

}  // namespace

// Shared by the chip's SimulatedChip and by every SimulatedDevice opened on it.
struct SimulatedChip::State {
  State(std::mutex& busMutex, vxchip::ChipSettings settings, ChipSpec spec)
      : mutex(busMutex), model(std::move(settings)), spec(std::move(spec)) {}

  // Takes the failure armed for the step, if this occurrence is to fail.
  std::optional<Failure> Take(Step step) {
    auto it = failures.find(step);
    if (it == failures.end()) return std::nullopt;
    Armed& armed = *it->second;
    // always is checked before skip. With FailNext(step, f, 2, 1), the first occurrence passes
    // (skip 1 to 0), the second and third fail, and the fourth passes.
    if (armed.always) return armed.failure;
    if (armed.skip > 0) {
      --armed.skip;
      return std::nullopt;
    }
    if (armed.remaining == 0) return std::nullopt;
    --armed.remaining;
    return armed.failure;
  }

  // Off the bus. Files opened before stay dead even if the chip is plugged in again.
  void Unplug() {
    plugged = false;
    // The count only rises, so a device file that remembered the old count stays dead after Plug.
    ++plugCount;
  }

  // The same mutex as the Bus's, so a SimulatedChip call and a SimulatedHost call exclude each
  // other.
  std::mutex& mutex;  // the bus's mutex guards everything below
  vxchip::ChipModel model;
  ChipSpec spec;
  bool plugged = true;
  unsigned plugCount = 0;  // how many times the chip was unplugged
  // The shared_ptr lets several steps point at one Armed, so they use up one count together.
  std::map<Step, std::shared_ptr<Armed>> failures;
  std::deque<RecordedRequest> requests;  // the latest kChipRecordsKept of each kind
  std::deque<PipePolicyCall> pipePolicies;
  std::deque<PipeCall> abortedPipes;
  int openFiles = 0;
  int claimedInterfaces = 0;
};

struct SimulatedHost::Bus {
  std::mutex mutex;  // guards every chip's state and everything below
  std::vector<std::unique_ptr<SimulatedChip>> chips;
  // Reset moves chips here instead of destroying them, because SimulatedDevice holds references to
  // the chip and its State.
  std::vector<std::unique_ptr<SimulatedChip>> retired;  // kept so that references and open files stay valid
  // Node numbers follow AddChip order and are never reused; Reset does not rewind them.
  DEVINST nextNode = 0x1001;
  unsigned nextSerial = 1;
  // After `second` listings pass, the next listing returns `first` and the failure is cleared.
  std::optional<std::pair<CONFIGRET, unsigned>> listingFailure;  // result, listings to let through first
  std::function<void()> afterListing;
  std::function<void(const std::array<UCHAR, 8>&)> beforeRequest;
  std::unique_ptr<vxplat::FileStream, int (*)(vxplat::FileStream*)> transferLog{nullptr, &vxplat::CloseStream};
  vxplat::MissingLines transferLogMissing;

  // Unplugged chips are never found, so an unplugged chip's path or id can be taken by a new chip.
  SimulatedChip* FindPlugged(auto predicate) {
    for (auto& chip : chips) {
      if (chip->Internal().plugged && predicate(*chip)) return chip.get();
    }
    return nullptr;
  }

  void Log(const SimulatedChip& chip, const RecordedRequest& request) {
    if (!transferLog) return;
    // A line reads as "chip0 C0 CF 00 00 00 00 98 00 -> ok 152 : ...", or "-> error " with the
    // decimal Windows code; data follows only when some was recorded.
    std::string line = "chip" + std::to_string(chip.Index()) + " " + request.SetupHex() + " -> ";
    line += request.ok ? "ok " + std::to_string(request.transferred) : "error " + std::to_string(request.error);
    if (!request.data.empty()) line += " : " + request.DataHex();
    line += '\n';
    // As the log file: a line the disk refuses is lost whole, and a record stands where it is missing.
    vxplat::FileStream* file = transferLog.get();
    // The second callback writes the line and reports failure when fflush fails. The first writes
    // the count of lines lost before it, with the error.
    transferLogMissing.Write(
        [&](UINT lost, int error) {
          fwprintf(file, u"%u line(s) missing here: writing the transfer log failed! %d\n", lost, error);
        },
        [&] {
          fwprintf(file, u"%s", vxplat::FromUtf8(line).c_str());
          return fflush(file) == 0;
        });
  }
};

namespace {

// A device file open on a simulated chip.
class SimulatedDevice : public HostDevice {
 public:
  SimulatedDevice(std::shared_ptr<SimulatedHost::Bus> bus, SimulatedChip& chip, SimulatedChip::State& state)
      : bus_(std::move(bus)), chip_(chip), state_(state), plugCount_(state.plugCount) {}

  HostResult ClaimInterface(UCHAR number) override {
    std::lock_guard lock(bus_->mutex);
    // Interface 0 is the WinUsb_Initialize step; any other number is an associated interface.
    const Step step = number == 0 ? Step::WinUsbStart : Step::AssociatedInterface;
    if (!Alive()) return HostResult::Failure(ERROR_DEVICE_NOT_CONNECTED);
    if (auto failure = state_.Take(step)) {
      if (failure->kind == Failure::Kind::Unplug) state_.Unplug();
      return StepResult(step, *failure);
    }
    // Checked after the armed failure, so a failure is used up even for a number out of range.
    // With 2 interfaces, 0 and 1 succeed and 2 gives ERROR_NO_MORE_ITEMS.
    if (number >= state_.model.Settings().interfaces) return HostResult::Failure(ERROR_NO_MORE_ITEMS);
    ++state_.claimedInterfaces;
    ++claims_;
    return HostResult::Success();
  }

  void ReleaseInterface(UCHAR) override {
    std::lock_guard lock(bus_->mutex);
    // Undoes one claim without checking whether this file made it.
    --state_.claimedInterfaces;
    --claims_;
  }

  HostResult GetDescriptor(UCHAR type, UCHAR index, USHORT languageId, std::span<UCHAR> buffer) override {
    // wValue carries the type in its high byte and the index in its low byte, so type 2, index 0
    // gives 0x0200. wLength is the buffer size capped at 0xFFFF, and the buffer is trimmed to
    // match.
    const WINUSB_SETUP_PACKET setup{0x80, 0x06, static_cast<USHORT>(type << 8 | index), languageId,
                                    static_cast<USHORT>(std::min<std::size_t>(buffer.size(), 0xFFFF))};
    return Request(0, setup, buffer.first(setup.Length), 0, true);
  }

  HostResult ControlTransfer(UCHAR interfaceNumber, const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data,
                             DWORD timeoutMs) override {
    return Request(interfaceNumber, setup, data, timeoutMs, false);
  }

  HostResult SetPipeTimeout(UCHAR interfaceNumber, UCHAR pipe, DWORD timeoutMs) override {
    std::lock_guard lock(bus_->mutex);
    // Recorded before the Alive check, so calls on a dead file are listed too.
    Keep(state_.pipePolicies, PipePolicyCall{interfaceNumber, pipe, timeoutMs});
    return SimpleStep(Step::PipePolicy);
  }

  HostResult AbortPipe(UCHAR interfaceNumber, UCHAR pipe) override {
    std::lock_guard lock(bus_->mutex);
    Keep(state_.abortedPipes, PipeCall{interfaceNumber, pipe});
    return SimpleStep(Step::AbortPipe);
  }

  void Close() override {
    std::lock_guard lock(bus_->mutex);
    --state_.openFiles;
    // Takes back only this file's claims, so other open files keep theirs in the chip's count.
    state_.claimedInterfaces -= claims_;
    claims_ = 0;
  }

 private:
  // The chip is still on the bus it was opened on (guarded by the bus's mutex).
  bool Alive() const { return state_.plugged && state_.plugCount == plugCount_; }

  HostResult SimpleStep(Step step) {
    if (!Alive()) return HostResult::Failure(ERROR_DEVICE_NOT_CONNECTED);
    if (auto failure = state_.Take(step)) {
      if (failure->kind == Failure::Kind::Unplug) state_.Unplug();
      return StepResult(step, *failure);
    }
    return HostResult::Success();
  }

  HostResult Request(UCHAR interfaceNumber, const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data,
                     DWORD timeoutMs, bool descriptor) {
    RecordedRequest record;
    record.setup = SetupBytes(setup.RequestType, setup.Request, setup.Value, setup.Index, setup.Length);
    std::function<void(const std::array<UCHAR, 8>&)> beforeRequest;
    {
      std::lock_guard lock(bus_->mutex);
      // The hook is copied under the lock and called without it, so it can call host or chip
      // methods that take this non-recursive mutex without deadlocking.
      beforeRequest = bus_->beforeRequest;
    }
    if (beforeRequest) beforeRequest(record.setup);
    std::lock_guard lock(bus_->mutex);
    const bool toHost = (setup.RequestType & 0x80) != 0;
    record.descriptor = descriptor;
    record.timeoutMs = timeoutMs;
    record.interfaceNumber = interfaceNumber;
    // Host-to-device data is recorded as the caller sent it, before the chip sees any.
    if (!toHost) record.data.assign(data.begin(), data.end());

    const HostResult result = Carry(setup, data, toHost);
    record.ok = result.ok;
    record.error = result.error;
    record.transferred = result.transferred;
    // Device-to-host data is recorded only up to the bytes delivered; transferred never exceeds
    // the buffer's size.
    if (toHost) record.data.assign(data.begin(), data.begin() + result.transferred);
    Keep(state_.requests, record);
    // Logged under the lock, so the log lines keep the order of the records.
    bus_->Log(chip_, record);
    return result;
  }

  // What the request does on the bus, failures included.
  HostResult Carry(const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data, bool toHost) {
    if (!Alive()) return HostResult::Failure(ERROR_DEVICE_NOT_CONNECTED);
    const Step step = Classify(setup);
    const std::optional<Failure> failure = state_.Take(step);
    // An Unplug failure unplugs first, so StepResult below gives ERROR_DEVICE_NOT_CONNECTED and
    // later calls find the chip gone.
    if (failure && failure->kind == Failure::Kind::Unplug) state_.Unplug();
    // Only Short and FalseNoError reach the chip; every other kind fails before it acts.
    if (failure && failure->kind != Failure::Kind::Short && failure->kind != Failure::Kind::FalseNoError) {
      return StepResult(step, *failure);
    }
    const bool cut = failure && failure->bytes.has_value();
    const bool reportFalse = failure && failure->kind == Failure::Kind::FalseNoError;
    ULONG moved = 0;
    if (cut && !toHost) {
      // With Short(4) on an 8-byte set, 4 bytes count as moved but the chip is left unchanged.
      moved = std::min<ULONG>(*failure->bytes, static_cast<ULONG>(data.size()));  // the chip drops it
    } else {
      // The chip answers into a buffer of its own, so that bytes it does not deliver stay as they were.
      std::vector<UCHAR> stage(data.begin(), data.end());
      const vxchip::Reply reply = state_.model.Control(setup, stage);
      // FalseNoError turns a stall into FALSE with error 0 as well, instead of ERROR_GEN_FAILURE.
      if (reply.stall && !reportFalse) return HostResult::Failure(ERROR_GEN_FAILURE);
      moved = reply.length;
      // If the chip answers 18 bytes under Short(8), 8 are copied, and the rest of the caller's
      // buffer keeps its old bytes.
      if (cut) moved = std::min(moved, *failure->bytes);
      if (toHost) std::copy_n(stage.begin(), moved, data.begin());
    }
    return reportFalse ? HostResult::Failure(ERROR_SUCCESS, moved) : HostResult::Success(moved);
  }

  std::shared_ptr<SimulatedHost::Bus> bus_;
  SimulatedChip& chip_;
  SimulatedChip::State& state_;
  const unsigned plugCount_;  // the chip's plug count at the open
  int claims_ = 0;  // interface claims of this file, guarded by the bus's mutex
};

}  // namespace

std::string RecordedRequest::SetupHex() const { return Hex(setup.data(), setup.size()); }
std::string RecordedRequest::DataHex() const { return Hex(data.data(), data.size()); }

// Fields are little-endian as on the wire: value 0x0302 gives bytes 02 03.
std::array<UCHAR, 8> SetupBytes(UCHAR requestType, UCHAR request, USHORT value, USHORT index, USHORT length) {
  return {requestType,
          request,
          static_cast<UCHAR>(value),
          static_cast<UCHAR>(value >> 8),
          static_cast<UCHAR>(index),
          static_cast<UCHAR>(index >> 8),
          static_cast<UCHAR>(length),
          static_cast<UCHAR>(length >> 8)};
}

// --- SimulatedChip ---------------------------------------------------------------------------

SimulatedChip::SimulatedChip(std::shared_ptr<State> state, std::size_t index, std::u16string path,
                             std::u16string instanceId, DEVINST node)
    : state_(std::move(state)), index_(index), path_(std::move(path)), instanceId_(std::move(instanceId)), node_(node) {}

void SimulatedChip::FailNext(Step step, Failure failure, unsigned count, unsigned after) {
  std::lock_guard lock(state_->mutex);
  // Replaces any failure armed for this step; `after` becomes the skip count.
  state_->failures[step] = std::make_shared<Armed>(Armed{failure, after, count, false});
}

void SimulatedChip::FailNext(std::initializer_list<Step> steps, Failure failure, unsigned count) {
  std::lock_guard lock(state_->mutex);
  auto armed = std::make_shared<Armed>(Armed{failure, 0, count, false});
  // One shared count: with {ConfigurationSet, ConfigurationErase} and count 1, whichever comes
  // first fails and the other passes.
  for (Step step : steps) state_->failures[step] = armed;
}

void SimulatedChip::FailAlways(Step step, Failure failure) {
  std::lock_guard lock(state_->mutex);
  state_->failures[step] = std::make_shared<Armed>(Armed{failure, 0, 0, true});
}

void SimulatedChip::ClearFailures() {
  std::lock_guard lock(state_->mutex);
  // Also unshares every Armed, since the map held the only references.
  state_->failures.clear();
}

void SimulatedChip::Unplug() {
  std::lock_guard lock(state_->mutex);
  // A second Unplug is ignored, so the plug count rises once per actual removal.
  if (state_->plugged) state_->Unplug();
}

void SimulatedChip::Plug() {
  std::lock_guard lock(state_->mutex);
  // Does not reset the plug count, so files opened before the unplug stay dead.
  state_->plugged = true;
}

bool SimulatedChip::Plugged() const {
  std::lock_guard lock(state_->mutex);
  return state_->plugged;
}

std::vector<RecordedRequest> SimulatedChip::Requests() const {
  std::lock_guard lock(state_->mutex);
  return {state_->requests.begin(), state_->requests.end()};
}

std::vector<RecordedRequest> SimulatedChip::Transfers() const {
  // Filters a copy, taking the lock once inside Requests.
  auto all = Requests();
  std::erase_if(all, [](const RecordedRequest& r) { return r.descriptor; });
  return all;
}

std::vector<RecordedRequest> SimulatedChip::DescriptorRequests() const {
  auto all = Requests();
  std::erase_if(all, [](const RecordedRequest& r) { return !r.descriptor; });
  return all;
}

std::vector<PipePolicyCall> SimulatedChip::PipePolicies() const {
  std::lock_guard lock(state_->mutex);
  return {state_->pipePolicies.begin(), state_->pipePolicies.end()};
}

std::vector<PipeCall> SimulatedChip::AbortedPipes() const {
  std::lock_guard lock(state_->mutex);
  return {state_->abortedPipes.begin(), state_->abortedPipes.end()};
}

void SimulatedChip::ClearRecords() {
  std::lock_guard lock(state_->mutex);
  // The transfer log file is left untouched.
  state_->requests.clear();
  state_->pipePolicies.clear();
  state_->abortedPipes.clear();
}

int SimulatedChip::OpenFiles() const {
  std::lock_guard lock(state_->mutex);
  return state_->openFiles;
}

int SimulatedChip::ClaimedInterfaces() const {
  std::lock_guard lock(state_->mutex);
  return state_->claimedInterfaces;
}

vxchip::Record SimulatedChip::ConfigurationAnswer() const {
  std::lock_guard lock(state_->mutex);
  return state_->model.ConfigurationAnswer();
}

vxchip::Record SimulatedChip::ConfigurationInForce() const {
  std::lock_guard lock(state_->mutex);
  return state_->model.ConfigurationInForce();
}

std::optional<vxchip::Record> SimulatedChip::StoredConfiguration() const {
  std::lock_guard lock(state_->mutex);
  return state_->model.StoredConfiguration();
}

ULONG SimulatedChip::Register(ULONG address) const {
  std::lock_guard lock(state_->mutex);
  return state_->model.Register(address);
}

void SimulatedChip::SetRegister(ULONG address, ULONG value) {
  std::lock_guard lock(state_->mutex);
  state_->model.SetRegister(address, value);
}

// --- SimulatedHost ---------------------------------------------------------------------------

SimulatedHost::SimulatedHost() : bus_(std::make_shared<Bus>()) {}
SimulatedHost::~SimulatedHost() = default;

SimulatedChip& SimulatedHost::AddChip(ChipSpec spec) {
  std::lock_guard lock(bus_->mutex);
  // With no product id given, the family's default is used.
  const USHORT productId =
      spec.productId.value_or(spec.family == vxchip::Family::Vexor32 ? kVexor32ProductId : kVexor16ProductId);
  auto pathFor = [&](std::u16string_view serial) {
    return UsbInterfacePath(spec.vendorId, productId, serial, spec.interfaceClass);
  };
  auto present = [&](std::u16string_view path) {
    return bus_->FindPlugged([&](const SimulatedChip& chip) { return SameText(chip.InterfacePath(), path); }) != nullptr;
  };
  if (spec.serial.empty()) {
    // Numbers whose generated path is already plugged are skipped: with chip 000000000001 present
    // and nextSerial at 1, the new chip gets 000000000002. With an explicit interfacePath, one
    // number is taken without checking.
    do {
      spec.serial = vxplat::Format(u"%012u", bus_->nextSerial++);
    } while (spec.interfacePath.empty() && present(pathFor(spec.serial)));
  }
  std::u16string path = spec.interfacePath.empty() ? pathFor(spec.serial) : spec.interfacePath;
  std::u16string instanceId =
      spec.instanceId.empty() ? UsbInstanceId(spec.vendorId, productId, spec.serial) : spec.instanceId;
  // Compared case-insensitively. Throwing here leaves nextSerial already advanced.
  if (present(path)) throw std::invalid_argument("a chip with this interface path is already plugged in");

  vxchip::ChipSettings settings;
  settings.family = spec.family;
  settings.bcdUSB = spec.bcdUSB;
  settings.firmwareVersion = spec.firmwareVersion;
  settings.interfaces = spec.interfaces;
  // Without a given factory record, one is made from the vendor id, product id and serial.
  settings.factory = spec.factoryConfiguration.value_or(vxchip::MakeFactoryRecord(spec.vendorId, productId, spec.serial));
  settings.stored = spec.storedConfiguration;
  settings.storedChecksumValid = spec.storedChecksumValid;
  settings.flashFile = spec.flashFile;
  settings.registers = spec.registers;
  if (!spec.flashFile.empty()) {
    if (spec.storedConfiguration) throw std::invalid_argument("a chip takes a stored record or a flash file, not both");
    std::string error;
    // The flash file's record becomes the stored configuration.
    if (!vxchip::ReadFlashFile(spec.flashFile, settings.stored, error)) {
      throw std::invalid_argument(spec.flashFile + ": " + error);
    }
  }

  // The node number is taken only after every check that can throw.
  const DEVINST node = bus_->nextNode++;
  auto state = std::make_shared<SimulatedChip::State>(bus_->mutex, std::move(settings), std::move(spec));
  bus_->chips.push_back(std::unique_ptr<SimulatedChip>(
      new SimulatedChip(std::move(state), bus_->chips.size(), std::move(path), std::move(instanceId), node)));
  return *bus_->chips.back();
}

std::size_t SimulatedHost::ChipCount() const {
  std::lock_guard lock(bus_->mutex);
  return bus_->chips.size();
}

SimulatedChip& SimulatedHost::Chip(std::size_t index) {
  std::lock_guard lock(bus_->mutex);
  // `at` throws std::out_of_range for an index past the end.
  return *bus_->chips.at(index);
}

void SimulatedHost::Reset() {
  std::lock_guard lock(bus_->mutex);
  for (auto& chip : bus_->chips) {
    // Unplugged before retiring, so device files still open on it fail with
    // ERROR_DEVICE_NOT_CONNECTED.
    chip->Internal().Unplug();
    bus_->retired.push_back(std::move(chip));
  }
  bus_->chips.clear();
  bus_->listingFailure.reset();
  bus_->afterListing = nullptr;
  bus_->beforeRequest = nullptr;
  // Serials start again at 000000000001, but node numbers and the transfer log carry on.
  bus_->nextSerial = 1;
}

void SimulatedHost::FailListing(CONFIGRET result, unsigned after) {
  std::lock_guard lock(bus_->mutex);
  bus_->listingFailure = std::make_pair(result, after);
}

void SimulatedHost::BeforeEachRequest(std::function<void(const std::array<UCHAR, 8>&)> hook) {
  std::lock_guard lock(bus_->mutex);
  bus_->beforeRequest = std::move(hook);
}

void SimulatedHost::OnNextListing(std::function<void()> action) {
  std::lock_guard lock(bus_->mutex);
  bus_->afterListing = std::move(action);
}

bool SimulatedHost::SetTransferLog(const std::string& path, std::string& error) {
  // O_NONBLOCK keeps a FIFO from blocking the open; fstat then refuses anything that is not a
  // regular file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = "cannot be opened for writing " + vxchip::ErrnoText(errno);
    return false;
  }
  struct stat status {};
  vxplat::FileStream* file = nullptr;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !(file = _wfdopen(fd, u"ab"))) {
    ::close(fd);
    error = "is not a regular file";
    return false;
  }
  std::lock_guard lock(bus_->mutex);
  bus_->transferLog.reset(file);
  // A new log starts with no lines counted as missing.
  bus_->transferLogMissing = {};
  return true;
}

CONFIGRET SimulatedHost::ListInterfacePaths(const GUID& interfaceClass, std::u16string_view deviceId,
                                            std::vector<std::u16string>& paths) {
  std::function<void()> after;
  CONFIGRET result = CR_SUCCESS;
  {
    std::lock_guard lock(bus_->mutex);
    paths.clear();
    auto& failure = bus_->listingFailure;
    // Each listing before the failure counts down; once the count is 0, the next listing returns
    // the result and clears the failure.
    if (failure && failure->second > 0) {
      --failure->second;
    } else if (failure) {
      result = failure->first;
      failure.reset();
    }
    if (result == CR_SUCCESS) {
      for (auto& chip : bus_->chips) {
        const auto& state = chip->Internal();
        // A listing holds plugged chips of the class, filtered by instance id, case-insensitively,
        // when deviceId is not empty. A failed listing leaves `paths` empty.
        if (state.plugged && state.spec.interfaceClass == interfaceClass &&
            (deviceId.empty() || SameText(chip->InstanceId(), deviceId))) {
          paths.push_back(chip->InterfacePath());
        }
      }
    }
    // The action runs once and outside the lock, so it can add, unplug or plug chips, which take
    // the same mutex.
    after = std::exchange(bus_->afterListing, nullptr);
  }
  if (after) after();
  return result;
}

CONFIGRET SimulatedHost::GetInstanceId(std::u16string_view interfacePath, std::u16string& instanceId) {
  std::lock_guard lock(bus_->mutex);
  SimulatedChip* chip =
      bus_->FindPlugged([&](const SimulatedChip& c) { return SameText(c.InterfacePath(), interfacePath); });
  if (!chip) return CR_NO_SUCH_DEVICE_INTERFACE;
  // An armed failure is used up only when a plugged chip has this path; an unknown path returns
  // before Take.
  if (auto failure = chip->Internal().Take(Step::InstanceId)) {
    if (failure->kind == Failure::Kind::Unplug) chip->Internal().Unplug();
    return ConfigResult(Step::InstanceId, *failure);
  }
  instanceId = chip->InstanceId();
  return CR_SUCCESS;
}

CONFIGRET SimulatedHost::LocateDeviceNode(std::u16string_view instanceId, DEVINST& node) {
  std::lock_guard lock(bus_->mutex);
  SimulatedChip* chip = bus_->FindPlugged([&](const SimulatedChip& c) { return SameText(c.InstanceId(), instanceId); });
  if (!chip) return CR_NO_SUCH_DEVNODE;
  if (auto failure = chip->Internal().Take(Step::DeviceNode)) {
    if (failure->kind == Failure::Kind::Unplug) chip->Internal().Unplug();
    return ConfigResult(Step::DeviceNode, *failure);
  }
  node = chip->DeviceNode();
  return CR_SUCCESS;
}

CONFIGRET SimulatedHost::GetHardwareIds(DEVINST node, std::u16string& multiString) {
  std::lock_guard lock(bus_->mutex);
  SimulatedChip* chip = bus_->FindPlugged([&](const SimulatedChip& c) { return c.DeviceNode() == node; });
  if (!chip) return CR_NO_SUCH_DEVNODE;
  auto& state = chip->Internal();
  if (auto failure = state.Take(Step::HardwareIds)) {
    if (failure->kind == Failure::Kind::Unplug) state.Unplug();
    return ConfigResult(Step::HardwareIds, *failure);
  }
  // A spec's hardware ids override those derived from the record.
  if (state.spec.hardwareIds) {
    multiString = *state.spec.hardwareIds;
    return CR_SUCCESS;
  }
  // Taken from the configuration in force, so a configuration with another vendor or product id
  // changes the hardware ids.
  const vxchip::Record inForce = state.model.ConfigurationInForce();
  const USHORT vid = vxchip::Get16(inForce, vxchip::field::kVendorId);
  const USHORT pid = vxchip::Get16(inForce, vxchip::field::kProductId);
  // The release number is the device descriptor's bcdDevice, which this firmware sets to bcdUSB.
  multiString = UsbHardwareIds(vid, pid, state.spec.bcdUSB);
  return CR_SUCCESS;
}

HostResult SimulatedHost::Open(std::u16string_view interfacePath, std::shared_ptr<HostDevice>& device) {
  std::lock_guard lock(bus_->mutex);
  SimulatedChip* chip =
      bus_->FindPlugged([&](const SimulatedChip& c) { return SameText(c.InterfacePath(), interfacePath); });
  if (!chip) return HostResult::Failure(ERROR_FILE_NOT_FOUND);
  auto& state = chip->Internal();
  if (auto failure = state.Take(Step::DeviceFile)) {
    if (failure->kind == Failure::Kind::Unplug) state.Unplug();
    return StepResult(Step::DeviceFile, *failure);
  }
  // Counted on the chip until the SimulatedDevice's Close; the device keeps the Bus alive through
  // its shared_ptr.
  ++state.openFiles;
  device = std::make_shared<SimulatedDevice>(bus_, *chip, state);
  return HostResult::Success();
}

}  // namespace vxusb
