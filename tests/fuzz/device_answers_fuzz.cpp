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
// a failed open leaves no handle; a record the acceptance test refuses is never sent, nor is any
// request on the handle of a device that went; and at the end every device file, interface claim
// and WinUSB handle is released again. Buffers are on the heap at their exact sizes, so that
// AddressSanitizer catches a byte moved past one.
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

struct Counts {
  int openFiles = 0;
  int claims = 0;
  int transfers = 0;
  int sentRecords = 0;
};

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
  HostResult GetDescriptor(UCHAR, UCHAR, USHORT, std::span<UCHAR> buffer) override { return Answer(buffer, true); }
  HostResult ControlTransfer(UCHAR, const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data, DWORD) override {
    ++counts_.transfers;
    if (setup.RequestType == 0x40 && setup.Request == 0xCF && setup.Length == sizeof(VX_CHIP_CONFIGURATION)) {
      ++counts_.sentRecords;
    }
    return Answer(data, (setup.RequestType & 0x80) != 0);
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
  // Moves up to the whole buffer; fails now and then, also with data moved or without an error.
  HostResult Answer(std::span<UCHAR> buffer, bool toHost) {
    const std::size_t moved = in_.Below(buffer.size() + 1);
    if (toHost) {
      const auto bytes = in_.Bytes(moved);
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

void UseOpenDevice(VX_HANDLE handle, Counts& counts) {
  USHORT vid = 0;
  USHORT pid = 0;
  vxfuzz::Require(VX_GetVIDPID(handle, &vid, &pid) == VX_OK, "an open device tells its ids");
  const auto version = std::make_unique<ULONG>();
  VX_GetFirmwareVersion(handle, version.get());
  const auto record = std::make_unique<VX_CHIP_CONFIGURATION>();
  VX_GetChipConfiguration(handle, record.get());
  const auto registers = std::make_unique<UCHAR[]>(1000);
  AccessChipRegister(handle, 0x00018000, registers.get(), 1000, true);

  const int sentBefore = counts.sentRecords;
  const bool acceptable = CheckChipConfiguration(*record);
  const VX_STATUS set = VX_SetChipConfiguration(handle, record.get());
  if (!acceptable) {
    vxfuzz::Require(set == VX_INVALID_PARAMETER && counts.sentRecords == sentBefore, "a refused record is never sent");
  }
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
