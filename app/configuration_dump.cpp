/*
 * Turns a chip configuration record into log lines in two forms. LogConfigurationFields writes
 * each field as a trace line, decoding the clock, mode and channel codes through the lookup
 * helpers and the feature bits through Bit. When afterRead is set it also decodes the status byte,
 * as trace lines and as user lines. LogConfigurationHex writes the record's raw bytes as user
 * lines of sixteen bytes each, and neither function changes the record or keeps state between
 * calls.
 */
#include "app/configuration_dump.h"

#include "app/log_lines.h"
#include "app/string_descriptors.h"
#include "platform/win32/wtext.h"

namespace {

// Any code outside the listed constants, here and in the two lookups below, is logged as INVALID
// rather than rejected.
const WCHAR* ClockText(UCHAR v) {
  switch (v) {
    case VX_CLOCK_100_MHZ: return u"100 MHz";
    case VX_CLOCK_66_MHZ: return u"66 MHz";
    default: return u"INVALID";
  }
}

const WCHAR* ModeText(UCHAR v) {
  switch (v) {
    case VX_MODE_KAPPA: return u"Kappa Mode";
    case VX_MODE_SIGMA: return u"Sigma Mode";
    default: return u"INVALID";
  }
}

const WCHAR* ChannelText(UCHAR v) {
  switch (v) {
    case VX_CHANNELS_4: return u"4 Channels";
    case VX_CHANNELS_2: return u"2 Channels";
    case VX_CHANNELS_1: return u"1 Channel";
    case VX_CHANNELS_OUT_PIPE: return u"1 OUT Pipe";
    case VX_CHANNELS_IN_PIPE: return u"1 IN Pipe";
    default: return u"INVALID";
  }
}

// Gives 1 when any bit of mask is set in value, so a mask of several bits still yields a single 0
// or 1.
int Bit(unsigned value, unsigned mask) { return (value & mask) ? 1 : 0; }

}  // namespace

void LogConfigurationFields(const VX_CHIP_CONFIGURATION& r, BOOL afterRead) {
  // Entries 0, 1 and 2 are the manufacturer, product and serial number texts, in the order the
  // lines below print them.
  const auto texts = ReadStringDescriptors(r);
  const unsigned features = r.OptionalFeatureSupport;

  TraceLine(u"\n\tDevice Descriptor");
  TraceLine(u"\tVendorID                 : 0x%04X", unsigned{r.VendorID});
  TraceLine(u"\tProductID                : 0x%04X", unsigned{r.ProductID});
  TraceLine(u"\n\tString Descriptor");
  TraceLine(u"\tManufacturer             : %s", texts[0].c_str());
  TraceLine(u"\tProduct Description      : %s", texts[1].c_str());
  TraceLine(u"\tSerial Number            : %s", texts[2].c_str());
  TraceLine(u"\n\tConfiguration Descriptor");
  // Bit 0x40 picks self- or bus-powered and bit 0x20 adds remote wakeup: 0xE0 prints as
  // "(Self-powered | Remote wakeup)", 0x80 as "(Bus-powered | )".
  TraceLine(u"\tPowerAttributes          : 0x%02X (%s | %s)", unsigned{r.PowerAttributes},
            (r.PowerAttributes & 0x40) ? u"Self-powered" : u"Bus-powered",
            (r.PowerAttributes & 0x20) ? u"Remote wakeup" : u"");
  TraceLine(u"\tPowerConsumption         : %d", int{r.PowerConsumption});
  TraceLine(u"\n\tDevice Specific");
  TraceLine(u"\tFIFOClock                : %s", ClockText(r.FIFOClock));
  TraceLine(u"\tFIFOMode                 : %s", ModeText(r.FIFOMode));
  TraceLine(u"\tChannelConfig            : %s", ChannelText(r.ChannelConfig));
  TraceLine(u"\tMSIOControl              : 0x%08X", unsigned{r.MSIOControl});
  TraceLine(u"\tGPIOControl              : 0x%08X", unsigned{r.GPIOControl});
  TraceLine(u"\tOptionalFeatureSupport   : %d", int{r.OptionalFeatureSupport});
  TraceLine(u"\t\tNotificationEnabled      : %d %d %d %d", Bit(features, NotificationEnabledChannel(1)),
            Bit(features, NotificationEnabledChannel(2)), Bit(features, NotificationEnabledChannel(3)),
            Bit(features, NotificationEnabledChannel(4)));
  TraceLine(u"\t\tBatteryChargingEnabled   : %d", Bit(features, BatteryChargingEnabled));
  TraceLine(u"\t\tDisableCancelOnUnderrun  : %d", Bit(features, DisableCancelOnUnderrun));
  TraceLine(u"\t\tUnderrunDisabled         : %d %d %d %d", Bit(features, UnderrunDisabledChannel(1)),
            Bit(features, UnderrunDisabledChannel(2)), Bit(features, UnderrunDisabledChannel(3)),
            Bit(features, UnderrunDisabledChannel(4)));
  TraceLine(u"\tBCGPIOPinConfig          : 0x%02X", unsigned{r.BatteryChargingGPIOConfig});

  // The status byte is decoded only for a record just read from the chip; a record built from the
  // form skips this block.
  if (afterRead) {
    const unsigned status = r.FlashEEPROMDetection;
    const WCHAR* validity = (status & CustomConfigInvalid) ? u"Invalid" : u"Valid";
    const WCHAR* checksum = (status & CustomConfigChecksumInvalid) ? u"Invalid" : u"Valid";
    const bool gpioInput = (status & GPIOInputUsed) != 0;
    const WCHAR* gpioInputText = gpioInput ? u"Used" : u"Ignore";
    const WCHAR* configUsed = (status & CustomConfigUsed) ? u"CUSTOM" : u"DEFAULT";
    const WCHAR* gpio0 = (status & GPIO0High) ? u"High" : u"Low";
    const WCHAR* gpio1 = (status & GPIO1High) ? u"High" : u"Low";

    TraceLine(u"\tFlashEEPROMDetection     : 0x%02X", status);
    TraceLine(u"\t\tCustom Config Validity : %s", validity);
    TraceLine(u"\t\tCustom Config Checksum : %s", checksum);
    TraceLine(u"\t\tGPIO Input             : %s", gpioInputText);
    TraceLine(u"\t\tConfig Used            : %s", configUsed);
    if (gpioInput) {
      TraceLine(u"\t\tGPIO Input             : %s", u"Used");
      TraceLine(u"\t\tGPIO 0                 : %s", gpio0);
      TraceLine(u"\t\tGPIO 1                 : %s", gpio1);
    }
    UserLine(u"DESCRIPTION:");
    UserLine(u"Custom Config Validity\t: %s", validity);
    UserLine(u"Custom Config Checksum\t: %s", checksum);
    UserLine(u"GPIO Input\t\t: %s", gpioInputText);
    // The GPIO levels are printed only when the status says the GPIO input was used; in the user
    // lines Config Used comes last, after them.
    if (gpioInput) {
      UserLine(u"GPIO 0\t\t\t: %s", gpio0);
      UserLine(u"GPIO 1\t\t\t: %s", gpio1);
    }
    UserLine(u"Config Used\t\t: %s", configUsed);
    UserLine(u"");
  }

  // A zero interval is logged as 9, the value the form shows for zero.
  TraceLine(u"\bInterval                 : 0x%02X", r.bInterval == 0 ? 9u : unsigned{r.bInterval});
}

void LogConfigurationHex(const VX_CHIP_CONFIGURATION& record) {
  // The record is dumped as its in-memory bytes, in memory order, whatever the field types are.
  const auto* bytes = reinterpret_cast<const UCHAR*>(&record);
  constexpr std::size_t kSize = sizeof record;
  WCHAR line[512];
  WCHAR previous[512];
  for (std::size_t offset = 0; offset < kSize; offset += 16) {
    line[0] = 0;
    _snwprintf_s(line, 512, _TRUNCATE, u"%04X:", static_cast<unsigned>(offset));
    // Two bytes per step, so a line holds up to eight groups; for a 152-byte record the tenth line
    // starts at 0090 and holds four.
    for (std::size_t k = offset; k < offset + 16 && k < kSize; k += 2) {
      // The text so far is copied out first because the format call cannot read from the buffer it
      // writes into.
      StringCchCopyW(previous, 512, line);
      // Each group shows two bytes in memory order: 0x2B then 0x1E print as "2B1E".
      _snwprintf_s(line, 512, _TRUNCATE, u"%s %02X%02X", previous, unsigned{bytes[k]}, unsigned{bytes[k + 1]});
    }
    UserLine(u"%s", line);
  }
}
