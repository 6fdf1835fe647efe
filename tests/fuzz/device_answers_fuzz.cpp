// Fuzz entry point: what devices answer the device library, through a host whose every answer
// comes from the input: interface listings, instance ids, hardware-id strings, success or failure
// of each step, descriptor bytes (string descriptors among them), control-transfer data and the
// counts of bytes moved (never more than the buffer, as the platform promises). The library lists
// the devices, opens the first, asks for the firmware version, the record and 1000 bytes of
// registers, sends the record back, refreshes the list while the device is open (asking once more
// when the device has gone from it), and closes it.
//
// Properties: the list holds at most 32 devices, each with terminated strings, its place as index
// and no handle, and nothing is written past the caller's array; a failed refresh keeps the list;
// a failed open leaves no handle; each request reports the status that the device's answer gives
// (a failure with error 0 is a success), hands the caller exactly the bytes the device moved and
// leaves the rest of the caller's buffer as it was, and a register read asks for each chunk behind
// the last byte moved; a record is sent as the caller holds it after the set, and one that the
// acceptance test refuses is never sent, nor is any request on the handle of a device that went;
// and at the end every device file, interface claim and WinUSB handle is released again. Buffers
// are on the heap at their exact sizes, so that AddressSanitizer catches a byte moved past one.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "library/device_list_internal.h"
#include "library/pyrene.h"
#include "platform/usb/device_host.h"
#include "platform/usb/host_choice.h"
#include "platform/usb/winusb.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using vxfuzz::FuzzInput;
using vxusb::HostResult;

// One control transfer as the device answered it.
struct Answered {
  WINUSB_SETUP_PACKET setup;
  std::vector<UCHAR> data;  // to the host: the bytes the device moved; to the device: what it got
  VX_STATUS status;         // what the library reports for this answer
};

struct Counts {
  int openFiles = 0;
  int claims = 0;
  int transfers = 0;
  int sentRecords = 0;
  std::vector<Answered> answered;  // every control transfer, in order
};

// The status the library gives for a transfer's outcome: the error's, and success for a failure
// without one (the firmware may end a good answer that way).
VX_STATUS StatusOf(const HostResult& result) {
  if (result.ok || result.error == ERROR_SUCCESS) return VX_OK;
  switch (result.error) {
    case ERROR_SEM_TIMEOUT: return VX_TIMEOUT;
    case ERROR_DEVICE_NOT_CONNECTED: return VX_DEVICE_NOT_CONNECTED;
    default: return VX_OTHER_ERROR;
  }
}

std::u16string Text(FuzzInput& in, std::size_t most) {
  std::u16string text(in.Below(most + 1), u'x');
  for (auto& unit : text) {
    const auto drawn = static_cast<char16_t>(in.Word());
    unit = drawn == 0 ? u'x' : drawn;  // a path or an id holds no terminator
  }
  return text;
}

class AnswerDevice : public vxusb::HostDevice {
 public:
  AnswerDevice(FuzzInput& in, Counts& counts) : in_(in), counts_(counts) {}

  HostResult ClaimInterface(UCHAR) override {
    if (in_.Below(8) == 0) return HostResult::Failure(ERROR_NO_MORE_ITEMS);
    ++claims_;
    ++counts_.claims;
    return HostResult::Success();
  }
  void ReleaseInterface(UCHAR) override {
    --claims_;
    --counts_.claims;
  }
  HostResult GetDescriptor(UCHAR, UCHAR, USHORT, std::span<UCHAR> buffer) override {
    std::vector<UCHAR> moved;
    return Answer(buffer, true, moved);
  }
  HostResult ControlTransfer(UCHAR, const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data, DWORD) override {
    ++counts_.transfers;
    if (setup.RequestType == 0x40 && setup.Request == 0xCF && setup.Length == sizeof(VX_CHIP_CONFIGURATION)) {
      ++counts_.sentRecords;
    }
    const bool toHost = (setup.RequestType & 0x80) != 0;
    Answered answer{setup, {}, VX_OK};
    if (!toHost) answer.data.assign(data.begin(), data.end());
    const HostResult result = Answer(data, toHost, answer.data);
    answer.status = StatusOf(result);
    counts_.answered.push_back(std::move(answer));
    return result;
  }
  HostResult SetPipeTimeout(UCHAR, UCHAR, DWORD) override {
    return in_.Below(8) == 0 ? HostResult::Failure(ERROR_GEN_FAILURE) : HostResult::Success();
  }
  HostResult AbortPipe(UCHAR, UCHAR) override { return HostResult::Success(); }
  void Close() override {
    --counts_.openFiles;
    counts_.claims -= claims_;
    claims_ = 0;
  }

 private:
  // Moves up to the whole buffer (to the host: into `bytes` too, and no byte beyond those moved);
  // fails now and then, also with data moved or without an error.
  HostResult Answer(std::span<UCHAR> buffer, bool toHost, std::vector<UCHAR>& bytes) {
    const std::size_t moved = in_.Below(buffer.size() + 1);
    if (toHost) {
      bytes = in_.Bytes(moved);
      bytes.resize(moved);
      std::copy(bytes.begin(), bytes.end(), buffer.begin());
    }
    switch (in_.Below(8)) {
      case 0: return HostResult::Failure(ERROR_SEM_TIMEOUT);
      case 1: return HostResult::Failure(ERROR_SUCCESS, static_cast<ULONG>(moved));
      case 2: return HostResult::Failure(ERROR_DEVICE_NOT_CONNECTED);
      default: return HostResult::Success(static_cast<ULONG>(moved));
    }
  }

  FuzzInput& in_;
  Counts& counts_;
  int claims_ = 0;
};

class AnswerHost : public vxusb::DeviceHost {
 public:
  AnswerHost(FuzzInput& in, Counts& counts) : in_(in), counts_(counts) {}

  std::size_t Listed() const { return paths_.size(); }

  CONFIGRET ListInterfacePaths(const GUID&, std::u16string_view, std::vector<std::u16string>& paths) override {
    paths.clear();
    if (in_.Below(16) == 0) return CR_OUT_OF_MEMORY;
    // Mostly the same devices again (as between the size query and the list query of one scan).
    if (paths_.empty() || in_.Below(4) == 0) {
      paths_.clear();
      const std::size_t count = in_.Below(8) == 0 ? 30 + in_.Below(10) : in_.Below(4);
      for (std::size_t i = 0; i < count; ++i) paths_.push_back(Text(in_, in_.Below(2) ? 300 : 40));
    }
    paths = paths_;
    return CR_SUCCESS;
  }
  CONFIGRET GetInstanceId(std::u16string_view, std::u16string& instanceId) override {
    if (in_.Below(8) == 0) return CR_NO_SUCH_DEVICE_INTERFACE;
    instanceId = Text(in_, 210);
    return CR_SUCCESS;
  }
  CONFIGRET LocateDeviceNode(std::u16string_view, DEVINST& node) override {
    if (in_.Below(8) == 0) return CR_NO_SUCH_DEVNODE;
    node = static_cast<DEVINST>(1 + in_.Below(1000));
    return CR_SUCCESS;
  }
  CONFIGRET GetHardwareIds(DEVINST, std::u16string& multiString) override {
    if (in_.Below(8) == 0) return CR_NO_SUCH_VALUE;
    // Any units at all, terminators anywhere or nowhere; now and then longer than the library's buffer.
    multiString.assign(in_.Below(8) == 0 ? 2040 + in_.Below(20) : in_.Below(64), u'\0');
    for (auto& unit : multiString) unit = static_cast<char16_t>(in_.Word());
    return CR_SUCCESS;
  }
  HostResult Open(std::u16string_view, std::shared_ptr<vxusb::HostDevice>& device) override {
    if (in_.Below(8) == 0) return HostResult::Failure(ERROR_ACCESS_DENIED);
    ++counts_.openFiles;
    device = std::make_shared<AnswerDevice>(in_, counts_);
    return HostResult::Success();
  }

 private:
  FuzzInput& in_;
  Counts& counts_;
  std::vector<std::u16string> paths_;
};

// After a refresh: a scan that went through lists at most 32 of the devices the host listed last;
// one that failed leaves the list as it was.
void CheckList(HRESULT refreshed, std::size_t listed, ULONG before) {
  const ULONG count = VX_GetDeviceCount();
  if (SUCCEEDED(refreshed)) {
    vxfuzz::Require(count <= VX_MAX_DEVICES && count <= listed, "the list holds at most 32 of the listed devices");
  } else {
    vxfuzz::Require(count == before, "a failed refresh keeps the list");
  }
  // One node more than the count, which must stay as it was.
  std::vector<VX_DEVICE_INFO> nodes(count + 1);
  std::memset(nodes.data(), 0xA5, nodes.size() * sizeof(VX_DEVICE_INFO));
  VX_GetDeviceList(nodes.data());
  const std::vector<unsigned char> untouched(sizeof(VX_DEVICE_INFO), 0xA5);
  vxfuzz::Require(std::memcmp(&nodes[count], untouched.data(), untouched.size()) == 0, "nothing is written past the list");
  for (ULONG i = 0; i < count; ++i) {
    const VX_DEVICE_INFO& node = nodes[i];
    vxfuzz::Require(std::memchr(node.SerialNumber, 0, sizeof node.SerialNumber) != nullptr &&
                        std::memchr(node.Description, 0, sizeof node.Description) != nullptr,
                    "a node's strings are terminated");
    vxfuzz::Require(node.ListIndex == i && node.vxHandle == VX_NO_HANDLE, "a node holds its place and no handle");
  }
}

// The handle is still held by an entry of the list (a refresh lets go of those of devices that went).
bool Held(VX_HANDLE handle) {
  for (ULONG i = 0; DeviceList.Ready && i < DeviceList.Count; ++i) {
    if (DeviceList.Entries[i].vxHandle == handle) return true;
  }
  return false;
}

constexpr UCHAR kUntouched = 0xA5;  // what the caller's buffers hold before a request

// A buffer of the caller's, on the heap at its exact size.
struct Buffer {
  explicit Buffer(std::size_t size) : bytes(std::make_unique<UCHAR[]>(size)), size(size) {
    std::memset(bytes.get(), kUntouched, size);
  }
  std::vector<UCHAR> Now() const { return {bytes.get(), bytes.get() + size}; }
  std::unique_ptr<UCHAR[]> bytes;
  std::size_t size;
};

std::string Detail(VX_STATUS got, VX_STATUS expected) {
  return "status " + std::to_string(got) + ", expected " + std::to_string(expected);
}

// A request of one transfer that reads `buffer.size` bytes: its status and bytes are the answer's,
// and the rest of the buffer is as it was.
void CheckOneRead(const Counts& counts, std::size_t first, const Buffer& buffer, VX_STATUS got) {
  vxfuzz::Require(counts.answered.size() == first + 1, "a request is one transfer");
  const Answered& answer = counts.answered[first];
  vxfuzz::Require(answer.setup.Length == buffer.size, "a request asks for the caller's whole buffer");
  vxfuzz::Require(got == answer.status, "a request reports the status of the device's answer", Detail(got, answer.status));
  std::vector<UCHAR> expected(buffer.size, kUntouched);
  std::copy(answer.data.begin(), answer.data.end(), expected.begin());
  vxfuzz::Require(buffer.Now() == expected, "the caller gets the bytes the device moved and no others");
}

// A register read of `buffer.size` bytes from `address`: chunks of at most 512 bytes, each asked
// behind the last byte moved, until one fails, moves nothing (VX_IO_INCOMPLETE) or all are read.
void CheckRegisterRead(const Counts& counts, std::size_t first, ULONG address, const Buffer& buffer, VX_STATUS got) {
  std::vector<UCHAR> expected(buffer.size, kUntouched);
  VX_STATUS status = VX_OK;
  std::size_t done = 0;
  std::size_t next = first;
  while (done < buffer.size) {
    vxfuzz::Require(next < counts.answered.size(), "a register read asks until it is done or fails");
    const Answered& answer = counts.answered[next++];
    const ULONG at = address + static_cast<ULONG>(done);
    const std::size_t chunk = std::min<std::size_t>(buffer.size - done, 512);
    vxfuzz::Require(answer.setup.RequestType == 0xC0 && answer.setup.Request == 0x03 && answer.setup.Value == (at >> 16) &&
                        answer.setup.Index == (at & 0xFFFF) && answer.setup.Length == chunk,
                    "each chunk is asked behind the last byte moved", std::to_string(done));
    // A failed transfer may have moved bytes too: they are in the caller's buffer all the same.
    std::copy(answer.data.begin(), answer.data.end(), expected.begin() + static_cast<std::ptrdiff_t>(done));
    status = answer.status;
    if (status != VX_OK) break;
    if (answer.data.empty()) {
      status = VX_IO_INCOMPLETE;
      break;
    }
    done += answer.data.size();
  }
  vxfuzz::Require(next == counts.answered.size(), "a register read asks no more than it needs");
  vxfuzz::Require(got == status, "a register read reports the status of its chunks", Detail(got, status));
  vxfuzz::Require(buffer.Now() == expected, "a register read gives the bytes the device moved and no others");
}

void UseOpenDevice(VX_HANDLE handle, Counts& counts) {
  USHORT vid = 0;
  USHORT pid = 0;
  vxfuzz::Require(VX_GetVIDPID(handle, &vid, &pid) == VX_OK, "an open device tells its ids");

  std::size_t first = counts.answered.size();
  const Buffer version(sizeof(ULONG));
  CheckOneRead(counts, first, version, VX_GetFirmwareVersion(handle, reinterpret_cast<ULONG*>(version.bytes.get())));

  first = counts.answered.size();
  const Buffer record(sizeof(VX_CHIP_CONFIGURATION));
  auto* configuration = reinterpret_cast<VX_CHIP_CONFIGURATION*>(record.bytes.get());
  CheckOneRead(counts, first, record, VX_GetChipConfiguration(handle, configuration));

  first = counts.answered.size();
  const Buffer registers(1000);
  CheckRegisterRead(counts, first, 0x00018000, registers,
                    AccessChipRegister(handle, 0x00018000, registers.bytes.get(), 1000, true));

  first = counts.answered.size();
  const int sentBefore = counts.sentRecords;
  const bool acceptable = CheckChipConfiguration(*configuration);
  const std::vector<UCHAR> held = record.Now();
  const VX_STATUS set = VX_SetChipConfiguration(handle, configuration);
  if (!acceptable) {
    vxfuzz::Require(set == VX_INVALID_PARAMETER && counts.sentRecords == sentBefore && record.Now() == held,
                    "a refused record is never sent, nor changed");
    return;
  }
  VX_CHIP_CONFIGURATION cleared;
  std::memcpy(&cleared, held.data(), sizeof cleared);
  cleared.OptionalFeatureSupport &= static_cast<USHORT>(~VX_FEATURE_CLEARED_ON_SET);
  const std::vector<UCHAR> sent(reinterpret_cast<const UCHAR*>(&cleared), reinterpret_cast<const UCHAR*>(&cleared) + sizeof cleared);
  vxfuzz::Require(counts.answered.size() == first + 1 && counts.answered[first].data == sent && record.Now() == sent,
                  "a set sends the record once, as the caller holds it after the set, bits 10 and 11 cleared");
  vxfuzz::Require(set == counts.answered[first].status, "a set reports the status of the device's answer",
                  Detail(set, counts.answered[first].status));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  Counts counts;
  AnswerHost host(in, counts);
  {
    vxusb::ScopedHost scoped(host);
    ResetDeviceListForTests();
    const HRESULT built = VX_RefreshDeviceList();
    CheckList(built, host.Listed(), 0);

    VX_HANDLE handle = VX_NO_HANDLE;
    const VX_STATUS opened = VX_Open(&handle);
    vxfuzz::Require(opened == VX_OK ? handle != nullptr : handle == nullptr, "a failed open leaves no handle");
    if (opened == VX_OK) {
      UseOpenDevice(handle, counts);
      const ULONG before = VX_GetDeviceCount();
      const HRESULT refreshed = VX_RefreshDeviceList();
      CheckList(refreshed, host.Listed(), before);
      if (!Held(handle)) {
        const int transfers = counts.transfers;
        const auto version = std::make_unique<ULONG>();
        vxfuzz::Require(VX_GetFirmwareVersion(handle, version.get()) == VX_DEVICE_NOT_CONNECTED &&
                            counts.transfers == transfers,
                        "a request on the handle of a device that went sends nothing");
      }
      VX_Close(handle);
    }
    ResetDeviceListForTests();
  }
  vxfuzz::Require(counts.openFiles == 0 && counts.claims == 0 && vxusb::OpenWinUsbHandleCount() == 0,
                  "every device file, claim and WinUSB handle is released",
                  std::to_string(counts.openFiles) + " files, " + std::to_string(counts.claims) + " claims, " +
                      std::to_string(vxusb::OpenWinUsbHandleCount()) + " handles");
  return 0;
}
