/*
 * Plays the chip's firmware on the default control pipe. Control sorts each setup packet by
 * request type and request, and passes it to the descriptor, configuration, firmware-version or
 * register handler; each handler answers with a stall or a byte count. The stored record and its
 * checksum flag are the whole configuration state. The in-force record and the answer are derived
 * from them on every call, so a set or an erase shows in the very next request. Registers are a
 * map of 32-bit words keyed by aligned address.
 */
#include "platform/usb/chip/chip_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/usb/chip/flash_store.h"

namespace vxchip {
namespace {

constexpr UCHAR kVendorIn = 0xC0;
constexpr UCHAR kVendorOut = 0x40;
constexpr UCHAR kStandardIn = 0x80;
constexpr UCHAR kGetDescriptor = 0x06;
constexpr UCHAR kRequestConfiguration = 0xCF;
constexpr UCHAR kRequestFirmwareVersion = 0xF1;
constexpr UCHAR kRequestRegister = 0x03;
constexpr USHORT kConfigurationGetValue = 1;

// Power-up value of register 0x00018000: fixed read-only bits, bit 21 clear.
constexpr ULONG kControlPowerUp = 0x00000103;
// Low bits of the identification register: silicon revision 1.
constexpr ULONG kChipRevision = 0x00000001;

// Copies as much of the answer as the data stage holds and reports that count: an 18-byte device
// descriptor asked for with a length of 8 yields 8 bytes.
Reply Answer(std::span<UCHAR> data, std::span<const UCHAR> answer) {
  const std::size_t length = std::min(data.size(), answer.size());
  std::memcpy(data.data(), answer.data(), length);
  return {false, static_cast<ULONG>(length)};
}

constexpr Reply kStall{true, 0};

// A host write can change only bit 21 of the control register; every other word is read-only to
// it.
ULONG WritableBits(ULONG wordAddress) { return wordAddress == kControlRegister ? kControlWritableBits : 0; }

}  // namespace

// stored_ and storedChecksumValid_ copy from settings_ after its move, which works because
// settings_ is declared first. The chip's power-up values go in before the scenario's registers,
// so those override them.
ChipModel::ChipModel(ChipSettings settings)
    : settings_(std::move(settings)), stored_(settings_.stored), storedChecksumValid_(settings_.storedChecksumValid) {
  registers_[kControlRegister] = kControlPowerUp;
  registers_[kChipIdRegister] = (settings_.family == Family::Vexor32 ? kChipIdVexor32 : 0) | kChipRevision;
  for (const auto& [address, value] : settings_.registers) SetRegister(address, value);
}

bool ChipModel::Accepts(const Record& record) {
  return StringDescriptors(record).has_value() && record[field::kFifoClock] <= kMaxFifoClock &&
         record[field::kFifoMode] <= kMaxFifoMode && record[field::kChannelConfig] <= kMaxChannelConfig &&
         record[field::kInterval] >= 1 && record[field::kInterval] <= 16;
}

bool ChipModel::StoredIsValid() const { return stored_ && storedChecksumValid_ && Accepts(*stored_); }

Record ChipModel::ConfigurationInForce() const {
  Record record = StoredIsValid() ? *stored_ : settings_.factory;
  record[field::kStatus] = 0;
  return record;
}

// The checksum case is tested before the acceptance case, so a damaged record reports 0x08
// whatever its contents; with nothing stored the status stays 0.
Record ChipModel::ConfigurationAnswer() const {
  Record record = ConfigurationInForce();
  if (StoredIsValid()) {
    record[field::kStatus] = kCustomConfigUsed;
  } else if (stored_ && !storedChecksumValid_) {
    record[field::kStatus] = kCustomConfigChecksumInvalid;
  } else if (stored_) {
    record[field::kStatus] = kCustomConfigInvalid;
  }
  return record;
}

// Any byte address reads its whole word: 0x00018402 and 0x00018400 both find the word at
// 0x00018400.
ULONG ChipModel::Register(ULONG address) const {
  auto it = registers_.find(address & ~3u);
  return it == registers_.end() ? 0 : it->second;
}

void ChipModel::SetRegister(ULONG address, ULONG value) { registers_[address & ~3u] = value; }

Reply ChipModel::Control(const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data) {
  switch (setup.RequestType) {
    case kStandardIn:
      return setup.Request == kGetDescriptor ? GetDescriptor(setup, data) : kStall;
    case kVendorIn:
      switch (setup.Request) {
        case kRequestConfiguration: {
          if (setup.Value != kConfigurationGetValue) return kStall;
          const Record answer = ConfigurationAnswer();
          return Answer(data, answer);
        }
        case kRequestFirmwareVersion: {
          const ULONG version = settings_.firmwareVersion;
          // Little-endian, so the default version 0x0105 goes out as 05 01 00 00.
          const UCHAR bytes[4] = {static_cast<UCHAR>(version), static_cast<UCHAR>(version >> 8),
                                  static_cast<UCHAR>(version >> 16), static_cast<UCHAR>(version >> 24)};
          return Answer(data, bytes);
        }
        case kRequestRegister:
          return AccessRegisters(setup, data, true);
        default:
          return kStall;
      }
    case kVendorOut:
      switch (setup.Request) {
        case kRequestConfiguration:
          if (setup.Value != 0 || setup.Index != 0) return kStall;
          return setup.Length == 0 ? EraseConfiguration() : SetConfiguration(setup, data);
        case kRequestRegister:
          return AccessRegisters(setup, data, false);
        default:
          return kStall;
      }
    default:
      return kStall;
  }
}

Reply ChipModel::GetDescriptor(const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data) const {
  // wValue holds the type in its high byte and the index in its low byte: 0x0302 asks for string
  // descriptor 2, built from the configuration in force at this moment.
  const UCHAR type = static_cast<UCHAR>(setup.Value >> 8);
  const UCHAR index = static_cast<UCHAR>(setup.Value);
  const Record inForce = ConfigurationInForce();
  switch (type) {
    case 1:
      return index == 0 ? Answer(data, DeviceDescriptor(inForce, Bus())) : kStall;
    case 2:
      return index == 0 ? Answer(data, ConfigurationDescriptor(inForce, Bus())) : kStall;
    case 3: {
      const auto descriptor = StringDescriptor(inForce, index);
      return descriptor ? Answer(data, *descriptor) : kStall;
    }
    default:
      return kStall;
  }
}

Reply ChipModel::SetConfiguration(const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data) {
  // Both the announced length and the data stage must be a whole record; a shorter or longer one
  // stalls without touching the stored record.
  if (setup.Length != kRecordSize || data.size() != kRecordSize) return kStall;
  Record record;
  std::memcpy(record.data(), data.data(), kRecordSize);
  if (!Accepts(record)) return kStall;
  record[field::kStatus] = 0;
  // A flash that cannot be written fails the request the one way a device can after its data
  // stage: a stall in the status stage. The old record stays stored.
  if (!settings_.flashFile.empty() && !WriteFlashFile(settings_.flashFile, record)) return kStall;
  stored_ = record;
  storedChecksumValid_ = true;
  return {false, static_cast<ULONG>(kRecordSize)};
}

Reply ChipModel::EraseConfiguration() {
  if (!settings_.flashFile.empty() && !EraseFlashFile(settings_.flashFile)) return kStall;
  stored_.reset();
  storedChecksumValid_ = true;
  return {false, 0};
}

Reply ChipModel::AccessRegisters(const WINUSB_SETUP_PACKET& setup, std::span<UCHAR> data, bool read) {
  // wValue gives the high half of the address and wIndex the low half: 0x0001 and 0x8000 make
  // 0x00018000. The whole span must lie in the block: 512 bytes from 0x00018F00 end at 0x00019100
  // and stall.
  const ULONG start = (static_cast<ULONG>(setup.Value) << 16) | setup.Index;
  if (setup.Length > kMaxRegisterChunk || start < kRegisterBlockStart ||
      start + setup.Length > kRegisterBlockEnd) {
    return kStall;
  }
  for (ULONG i = 0; i < setup.Length; ++i) {
    const ULONG address = start + i;
    const ULONG word = address & ~3u;
    // Each byte is handled on its own. Address 0x00018002 is byte 2 of word 0x00018000 with shift
    // 16, and a write there changes only bit 21, since the mask is 0x00200000 & 0x00FF0000.
    const unsigned shift = (address & 3u) * 8;
    if (read) {
      data[i] = static_cast<UCHAR>(Register(word) >> shift);
    } else {
      const ULONG mask = WritableBits(word) & (0xFFu << shift);
      registers_[word] = (Register(word) & ~mask) | ((static_cast<ULONG>(data[i]) << shift) & mask);
    }
  }
  return {false, setup.Length};
}

}  // namespace vxchip
