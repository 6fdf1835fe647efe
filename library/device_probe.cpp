#include "library/device_probe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/usb/device_file.h"
#include "platform/win32/handles.h"
#include "platform/win32/wtext.h"

namespace {

constexpr ULONG kChipIdRegister = 0x00018400;
constexpr ULONG kVexor32Bit = 0x02000000;  // bit 25 of the chip id register
constexpr USHORT kEnglishUs = 0x0409;

// One string descriptor read into a narrow field.
struct StringRead {
  UCHAR index;
  ULONG bufferBytes;  // receive buffer
  ULONG textLimit;    // UTF-16 units taken at most
};
constexpr StringRead kProductString{2, 258, 128};
constexpr StringRead kSerialString{3, 130, 64};
constexpr ULONG kLongestTextLimit = 128;

// bcdUSB of the device descriptor refines the marks from the release number: USB 3 replaces a
// USB 2 mark, USB 2 joins a USB 3 one, anything lower leaves them.
void ReadSpeed(WINUSB_INTERFACE_HANDLE interface0, VX_DEVICE_ENTRY& entry) {
  UCHAR descriptor[18] = {};
  ULONG length = 0;
  if (!WinUsb_GetDescriptor(interface0, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, descriptor, sizeof descriptor, &length)) {
    return;
  }
  const USHORT bcdUSB = static_cast<USHORT>(descriptor[2] | descriptor[3] << 8);
  if (bcdUSB >= 0x0300) {
    entry.Flags = (entry.Flags | VX_FLAGS_USB3) & ~VX_FLAGS_USB2;
  } else if (bcdUSB >= 0x0210) {
    entry.Flags |= VX_FLAGS_USB2;
  }
}

// The register read request for the chip id register, in a transfer of its own: only a complete
// answer names the family.
void ReadFamily(WINUSB_INTERFACE_HANDLE interface0, VX_DEVICE_ENTRY& entry) {
  UCHAR value[4] = {};
  ULONG moved = 0;
  const WINUSB_SETUP_PACKET setup{0xC0, 0x03, static_cast<USHORT>(kChipIdRegister >> 16),
                                  static_cast<USHORT>(kChipIdRegister & 0xFFFF), sizeof value};
  if (!WinUsb_ControlTransfer(interface0, setup, value, sizeof value, &moved, nullptr) || moved != sizeof value) {
    return;
  }
  ULONG id = 0;
  std::memcpy(&id, value, sizeof id);
  entry.Type = (id & kVexor32Bit) ? VX_TYPE_VEXOR32 : VX_TYPE_VEXOR16;
}

// Reads a string descriptor through a second interface handle on the file and narrows it into
// `field`; the field stays empty when anything fails or a character above U+00FF is among those
// that fit.
void ReadString(HANDLE file, const StringRead& read, char* field, std::size_t fieldSize) {
  WINUSB_INTERFACE_HANDLE second = nullptr;
  if (!WinUsb_Initialize(file, &second)) return;
  auto* buffer = static_cast<UCHAR*>(std::malloc(read.bufferBytes));
  if (!buffer) {
    WinUsb_Free(second);
    return;
  }
  // One unit more than the limit, so that the text is terminated even at full length.
  WCHAR text[kLongestTextLimit + 1] = {};
  bool haveText = false;
  ULONG length = 0;
  if (WinUsb_GetDescriptor(second, USB_STRING_DESCRIPTOR_TYPE, read.index, kEnglishUs, buffer, read.bufferBytes,
                           &length) &&
      length >= 4) {
    length = std::min(length, read.bufferBytes);
    const ULONG units = std::min((length - 2) / 2, read.textLimit);
    std::memcpy(text, buffer + 2, units * sizeof(WCHAR));
    haveText = true;
  }
  std::free(buffer);
  WinUsb_Free(second);
  if (!haveText) return;
  std::size_t converted = 0;
  wcstombs_s(&converted, field, fieldSize, text, _TRUNCATE);
}

}  // namespace

void ProbeDevice(const WCHAR* path, VX_DEVICE_ENTRY& entry) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    entry.Flags |= VX_FLAGS_OPENED;
    return;
  }
  WINUSB_INTERFACE_HANDLE interface0 = nullptr;
  if (!WinUsb_Initialize(file, &interface0)) {
    CloseHandle(file);
    return;
  }
  ReadSpeed(interface0, entry);
  ReadFamily(interface0, entry);
  ReadString(file, kProductString, entry.Description, sizeof entry.Description);
  ReadString(file, kSerialString, entry.SerialNumber, sizeof entry.SerialNumber);
  WinUsb_Free(interface0);
  CloseHandle(file);
}
