/*
 * Holds the Help text as a fixed table of 55 wide-string entries, grouped by the dialog's sections
 * and separated by rule lines; the Help button writes it to the log pane one user line per entry.
 * Each entry is passed as a whole format string, so its text must hold no percent sign. Adjacent
 * literals inside one entry are joined by the compiler into a single string, so an entry spread
 * over several source lines still counts once toward kHelpLineCount, as the battery-charging pin
 * entry with its embedded line breaks and tabs does.
 */
#include "app/help_text.h"

namespace {
// Plain rule ending in a line break, placed between sections; it is also the first and the last
// entry of the table, so the whole text is framed by the same line.
constexpr const WCHAR* kSeparator = u"----------------------------------------------------------------\n";
// Same rule with one extra line break in front of it, used only before the Interrupt Latency and
// Status Information sections, where the entry before has no trailing break of its own or the
// section needs more space.
constexpr const WCHAR* kSeparatorAfterGap = u"\n----------------------------------------------------------------\n";
}  // namespace

// The initializer count must equal kHelpLineCount: fewer entries leave trailing null pointers, and
// more fail to compile, so a new line means raising the count in help_text.h as well. Worked
// values the text describes: a Max Power of 96 mA gives bMaxPower 12 on USB 3 and 48 on USB 2;
// bInterval 9 gives 2**8 = 256 frames; the sample setting 11100100b splits into DCP 11, CDP 10,
// SDP 01 and Default 00, the same defaults OnInitDialog preselects.
const std::array<const WCHAR*, kHelpLineCount> g_helpLines = {
    kSeparator,
    u"Device Descriptor\n",
    u"VID: Vendor identification, the idVendor field of the USB device descriptor. It should equal the VID in "
    u"the Windows installation file (INF) that was used when the driver was installed.\n",
    u"PID: Product identification, the idProduct field of the USB device descriptor. It should equal the PID in "
    u"the Windows installation file (INF) that was used when the driver was installed.\n",
    kSeparator,
    u"String Descriptor\n",
    u"Manufacturer: Name of the manufacturer, the string to which the iManufacturer field of the device "
    u"descriptor points. Max of 15 isprintable characters.\n",
    u"Product description: Description of the product, the string to which the iProduct field of the device "
    u"descriptor points. Max of 31 isprintable characters.\n",
    u"Serial number: Serial number of the device, the string to which the iSerial field of the device "
    u"descriptor points. Max of 15 alphanumeric characters.\n",
    u"Randomize button will generate a random string of 15 alphanumeric characters.\n",
    kSeparator,
    u"Configuration Descriptor\n",
    u"Bus-powered/Self-powered: Whether the device powers itself, bit 6 of the bmAttributes field of the USB "
    u"configuration descriptor.\n",
    u"Remote wakeup: Whether the device can wake the host, bit 5 of the bmAttributes field of the USB "
    u"configuration descriptor.\n",
    u"Max power: The most power, in mA, that the device can draw from the bus; the bMaxPower field of the "
    u"configuration descriptor follows from it. If USB 3, bMaxPower = Max Power / 8. If USB 2, bMaxPower = "
    u"Max Power / 2.\n",
    kSeparator,
    u"Data Transfer\n",
    u"FIFO clock: Speed of FIFO clock in MHz.\n",
    u"FIFO mode: Kappa mode or Sigma mode.\n",
    u"Channel configuration: Number of channels or endpoints in the configuration, a channel being one OUT "
    u"and one IN endpoint. The maximum performance drops as the number of endpoints grows, so the fewest "
    u"endpoints or channels give the best performance.\n",
    kSeparator,
    u"Optional Features\n",
    u"Battery Charging: Enables/disables the detection of power source.\n",
    u"Battery Charging PIN Cofiguration: Configures the GPIO pins that signal which type of power source was "
    u"detected.\n"
    u"Sample setting: 11100100b\n"
    u"\tbit7-6=DCP(11)\n"
    u"\tbit5-4=CDP(10)\n"
    u"\tbit3-2=SDP(01)\n"
    u"\tbit1-0=Default(00)\n"
    u"where upper bit is GPIO1 and lower bit is GPIO0.\n",
    u"Notification Message: Enables/disables a notification message for unexpected IN data that arrives while "
    u"no read request is waiting for it.",
    u"When this is set on a pipe, the host application does not read the pipe actively; it registers a "
    u"callback function instead, which is called when data is available for the pipe.",
    u"This feature is intended for unexpected short packets of at most 4kb, such as error status information "
    u"from the FIFO master to the host application.",
    u"For example, a camera device can choose the 2-channel configuration because it needs 2 IN pipes \u2013 1 "
    u"for camera data, 1 for control/error status information. The notification message then belongs on the "
    u"status pipe, not on the camera data pipe.\n",
    u"Ignore Session Underrun: How the chip behaves when it receives less data than expected from the FIFO "
    u"master.\n",
    u"When \u2018On Multiple of MaxPacketSize bytes\u2019 is selected, the FIFO master may write in bursts of "
    u"multiples of MaxPacketSize bytes; the session closes when a burst is not such a multiple or when the "
    u"requested length is reached.",
    u"When \u2018On Multiple of Bus-width bytes\u2019 is selected, the FIFO master may write in multiples of the "
    u"bus width; the session closes when a burst is not such a multiple or when the requested length is "
    u"reached.",
    u"When \u2018On Multiple of MaxPacketSize bytes\u2019 is selected, the device sends the data over USB in "
    u"maxPacketSize packets while the FIFO master goes on writing.",
    u"When \u2018On Multiple of Bus-width bytes\u2019 is selected, the device waits until its internal FIFO "
    u"buffer is full before it starts a write transfer on USB.\n",
    u"Keep Fifo Clock On in Suspend: Option to keep clock on even in suspend state.\n",
    u"If the master is using the clock from Vexor16/Vexor32, this option serves a FIFO master that needs that "
    u"clock whatever state the chip is in.\n",
    u"Disable Chip Powerdown: Keeps the chip powered on even when VBUS is absent. This works only when the "
    u"device is self-powered.\n",
    kSeparatorAfterGap,
    u"Interrupt Latency\n",
    u"bInterval: Option to modify the interrupt interval.\n",
    u"Interval is calculated as 2**(bInterval-1) usb frames\n",
    u"Minimum value is 1 and Max is 16",
    kSeparatorAfterGap,
    u"Status Information\n",
    u"Custom Configuration Validity: Whether the configuration data read from the flash or EEPROM is valid. "
    u"When the custom configuration is invalid, the firmware uses the default configuration.\n",
    u"Custom Configuration Checksum: Whether the configuration data is corrupted, as its checksum shows. When "
    u"the checksum is invalid, the firmware uses the default configuration.\n",
    u"GPIO Input: Indicates whether the GPIOs are used as configuration input.",
    u"Note that the GPIOs serve as configuration input only while the device runs the default configuration. "
    u"The pin settings for each mode and channel configuration are:",
    u"\tGPIO1 0 \u2013 GPIO0 0 \u2013 Kappa mode \u2013 1 channel",
    u"\tGPIO1 0 \u2013 GPIO0 1 \u2013 Sigma mode \u2013 1 channel",
    u"\tGPIO1 1 \u2013 GPIO0 0 \u2013 Sigma mode \u2013 2 channels",
    u"\tGPIO1 1 \u2013 GPIO0 1 \u2013 Sigma mode \u2013 4 channels\n",
    u"GPIO 0: Indicates whether GPIO 0 is set to high or low.\n",
    u"GPIO 1: Indicates whether GPIO 1 is set to high or low.\n",
    u"Configuration Used: Whether the firmware started from the custom configuration or from the default "
    u"configuration.\n",
    kSeparator,
};
