// The Vexor chip's firmware, as far as the programmer meets it: it answers the vendor requests
// (configuration get, set and erase, firmware version, register read and write) and the standard
// descriptor requests on the default control pipe.
//
// The configuration in force is the stored record when a valid one is stored, else the factory
// record; a set or an erase takes effect at once (the model re-enumerates in no time), so the
// descriptors and the configuration get follow it immediately.
//
// What the firmware stores (configuration set, 40 CF 0000 0000 0098): a whole 152-byte record
// whose three string descriptors walk inside the string area (type 3, even bLength of at least 2,
// 128 bytes at most in all: it serves them as string descriptors 1 to 3), whose FIFOClock,
// FIFOMode and ChannelConfig name settings its FIFO block has (at most 1, 1 and 4) and whose
// bInterval is a valid interrupt interval (1 to 16). Anything else is refused with a stall and
// changes nothing. It stores the other fields as they come, except FlashEEPROMDetection, which
// it reports itself. The same rule decides at every answer whether a stored record is valid.
// With a flash file, a set whose record cannot be saved and an erase that cannot remove the file
// are stalled as well, and the record stored before stays.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>

#include "platform/usb/chip/chip_descriptors.h"
#include "platform/usb/chip/chip_record.h"
#include "platform/usb/winusb.h"

namespace vxchip {

enum class Family { Vexor16, Vexor32 };

// Register 0x00018000: bit 21 is the one bit the host may change.
inline constexpr ULONG kControlRegister = 0x00018000;
inline constexpr ULONG kControlWritableBits = 0x00200000;
// Register 0x00018400: chip identification; bit 25 set on a Vexor32.
inline constexpr ULONG kChipIdRegister = 0x00018400;
inline constexpr ULONG kChipIdVexor32 = 0x02000000;
// The register block the firmware answers for; addresses outside it are stalled.
inline constexpr ULONG kRegisterBlockStart = 0x00018000;
inline constexpr ULONG kRegisterBlockEnd = 0x00019000;
// The longest data stage of a register request.
inline constexpr USHORT kMaxRegisterChunk = 512;

struct ChipSettings {
  Family family = Family::Vexor32;
  USHORT bcdUSB = 0x0300;
  ULONG firmwareVersion = 0x0105;
  UCHAR interfaces = 2;
  Record factory{};                 // the record the chip runs when none valid is stored
  std::optional<Record> stored;     // what the flash holds at power-up
  bool storedChecksumValid = true;  // false: the stored record's checksum is damaged
  std::string flashFile;            // non-empty: set and erase also save to / remove this file
  std::map<ULONG, ULONG> registers; // register values at power-up, over the chip's own
};

// The firmware's answer to one request.
struct Reply {
  bool stall = false;
  ULONG length = 0;  // bytes answered (device to host) or taken (host to device)
};

class ChipModel {
 public:
  explicit ChipModel(ChipSettings settings);

  // One request on the default control pipe; `data` is its data stage (setup.Length bytes).
  Reply Control(const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data);

  // The record that configuration get answers, status byte included.
  Record ConfigurationAnswer() const;
  // The configuration the chip runs (status byte 0).
  Record ConfigurationInForce() const;
  const std::optional<Record>& StoredConfiguration() const { return stored_; }
  // The firmware's acceptance rule for a record to store (see above).
  static bool Accepts(const Record& record);

  ULONG Register(ULONG address) const;
  // Sets a register whole, read-only bits included (a test's or a scenario's power-up state).
  void SetRegister(ULONG address, ULONG value);

  const ChipSettings& Settings() const { return settings_; }
  BusShape Bus() const { return {settings_.bcdUSB, settings_.interfaces}; }

 private:
  Reply GetDescriptor(const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data) const;
  Reply SetConfiguration(const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data);
  Reply EraseConfiguration();
  Reply AccessRegisters(const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data, bool read);
  bool StoredIsValid() const;

  ChipSettings settings_;
  std::optional<Record> stored_;
  bool storedChecksumValid_;
  std::map<ULONG, ULONG> registers_;  // 32-bit words by aligned address; absent words read 0
};

}  // namespace vxchip
