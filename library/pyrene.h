// Pyrene: the host library of the Vexor USB 3.0 FIFO-bridge chips.
//
// The library's one public header. Every device operation returns a VX_STATUS (0 is success); the
// device-list operations return HRESULT-style results whose sign tells failure. The library writes
// nothing to any log; reporting is the caller's.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/usb/guid.h"
#include "platform/usb/vexor_ids.h"
#include "platform/usb/winusb.h"
#include "platform/win32/types.h"

static_assert(std::endian::native == std::endian::little, "the record travels as the host's bytes");

// ---------------------------------------------------------------------------------------------
// The chip configuration record: 152 bytes, little-endian, no gaps. The same bytes travel as the
// data stage of the configuration requests.
// ---------------------------------------------------------------------------------------------

#pragma pack(push, 1)
struct VX_CHIP_CONFIGURATION {
  USHORT VendorID;               // idVendor that the chip presents
  USHORT ProductID;              // idProduct that the chip presents
  UCHAR StringDescriptors[128];  // manufacturer, product, serial: three USB string descriptors
  UCHAR bInterval;               // interrupt interval exponent: 2^(bInterval-1) frames, 1 to 16
  UCHAR PowerAttributes;         // bmAttributes: 0x80 always, 0x40 self-powered, 0x20 remote wakeup
  USHORT PowerConsumption;       // mA; bMaxPower is this / 8 on USB 3 and / 2 on USB 2
  UCHAR Reserved;
  UCHAR FIFOClock;                  // VX_CLOCK_*
  UCHAR FIFOMode;                   // VX_MODE_*
  UCHAR ChannelConfig;              // VX_CHANNELS_*
  USHORT OptionalFeatureSupport;    // feature bits below
  UCHAR BatteryChargingGPIOConfig;  // GPIO1/GPIO0 levels per power source: DCP 7-6, CDP 5-4, SDP 3-2, default 1-0
  UCHAR FlashEEPROMDetection;       // status bits that the chip reports
  ULONG MSIOControl;                // FIFO pin drive strengths
  ULONG GPIOControl;                // GPIO pin drive strengths
};
#pragma pack(pop)

static_assert(sizeof(VX_CHIP_CONFIGURATION) == 152);
static_assert(offsetof(VX_CHIP_CONFIGURATION, VendorID) == 0);
static_assert(offsetof(VX_CHIP_CONFIGURATION, ProductID) == 2);
static_assert(offsetof(VX_CHIP_CONFIGURATION, StringDescriptors) == 4);
static_assert(offsetof(VX_CHIP_CONFIGURATION, bInterval) == 132);
static_assert(offsetof(VX_CHIP_CONFIGURATION, PowerAttributes) == 133);
static_assert(offsetof(VX_CHIP_CONFIGURATION, PowerConsumption) == 134);
static_assert(offsetof(VX_CHIP_CONFIGURATION, Reserved) == 136);
static_assert(offsetof(VX_CHIP_CONFIGURATION, FIFOClock) == 137);
static_assert(offsetof(VX_CHIP_CONFIGURATION, FIFOMode) == 138);
static_assert(offsetof(VX_CHIP_CONFIGURATION, ChannelConfig) == 139);
static_assert(offsetof(VX_CHIP_CONFIGURATION, OptionalFeatureSupport) == 140);
static_assert(offsetof(VX_CHIP_CONFIGURATION, BatteryChargingGPIOConfig) == 142);
static_assert(offsetof(VX_CHIP_CONFIGURATION, FlashEEPROMDetection) == 143);
static_assert(offsetof(VX_CHIP_CONFIGURATION, MSIOControl) == 144);
static_assert(offsetof(VX_CHIP_CONFIGURATION, GPIOControl) == 148);

// Offsets of the string descriptor area inside the record.
inline constexpr std::size_t VX_STRING_AREA_OFFSET = 4;
inline constexpr std::size_t VX_STRING_AREA_SIZE = 128;
inline constexpr UCHAR VX_STRING_DESCRIPTOR_TYPE = 3;

// FIFOClock
inline constexpr UCHAR VX_CLOCK_100_MHZ = 0;
inline constexpr UCHAR VX_CLOCK_66_MHZ = 1;

// FIFOMode
inline constexpr UCHAR VX_MODE_KAPPA = 0;
inline constexpr UCHAR VX_MODE_SIGMA = 1;

// ChannelConfig
inline constexpr UCHAR VX_CHANNELS_4 = 0;         // OUT 0x02-0x05, IN 0x82-0x85
inline constexpr UCHAR VX_CHANNELS_2 = 1;         // OUT 0x02-0x03, IN 0x82-0x83
inline constexpr UCHAR VX_CHANNELS_1 = 2;         // OUT 0x02, IN 0x82
inline constexpr UCHAR VX_CHANNELS_OUT_PIPE = 3;  // OUT 0x02
inline constexpr UCHAR VX_CHANNELS_IN_PIPE = 4;   // IN 0x82

// OptionalFeatureSupport bits
inline constexpr USHORT BatteryChargingEnabled = 0x0001;
inline constexpr USHORT DisableCancelOnUnderrun = 0x0002;
inline constexpr USHORT NotificationEnabled = 0x003C;  // channels 1 to 4: 0x0004, 0x0008, 0x0010, 0x0020
inline constexpr USHORT UnderrunDisabled = 0x03C0;     // channels 1 to 4: 0x0040, 0x0080, 0x0100, 0x0200
// The bit of channel `channel` (1 to 4) in NotificationEnabled or UnderrunDisabled.
constexpr USHORT NotificationEnabledChannel(int channel) { return static_cast<USHORT>(0x0004 << (channel - 1)); }
constexpr USHORT UnderrunDisabledChannel(int channel) { return static_cast<USHORT>(0x0040 << (channel - 1)); }
// Bits 10 and 11: not interpreted; VX_SetChipConfiguration clears them before sending.
inline constexpr USHORT VX_FEATURE_CLEARED_ON_SET = 0x0C00;

// FlashEEPROMDetection bits (reported by the chip)
inline constexpr UCHAR CustomConfigInvalid = 0x04;
inline constexpr UCHAR CustomConfigChecksumInvalid = 0x08;
inline constexpr UCHAR CustomConfigUsed = 0x10;
inline constexpr UCHAR GPIOInputUsed = 0x20;
inline constexpr UCHAR GPIO0High = 0x40;
inline constexpr UCHAR GPIO1High = 0x80;

// Drive strengths: 2-bit fields of MSIOControl (FIFO data bits 1-0, FIFO clock bits 5-4) and
// GPIOControl (GPIO0 bits 9-8, GPIO1 bits 11-10).
inline constexpr UCHAR VX_DRIVE_50_OHM = 0;
inline constexpr UCHAR VX_DRIVE_35_OHM = 1;
inline constexpr UCHAR VX_DRIVE_25_OHM = 2;
inline constexpr UCHAR VX_DRIVE_18_OHM = 3;
// Bits 11 and 16 of MSIOControl, set in every record that the programmer builds.
inline constexpr ULONG VX_MSIO_FIXED_BITS = 0x00010800;

// True when VX_SetChipConfiguration may send the record: the three string descriptors walk inside
// the area with type 3 and even lengths, the manufacturer and product texts are printable without
// commas, the serial number is alphanumeric, and FIFOClock is 0 or 1. Reads only bytes 4 to 137 of
// the record, changes nothing and keeps no state.
bool CheckChipConfiguration(const VX_CHIP_CONFIGURATION& configuration);

// ---------------------------------------------------------------------------------------------
// Results
// ---------------------------------------------------------------------------------------------

// Result of a device operation: 0 is success; every other value comes from MapLastErrorToStatus,
// or is one the library returns directly: VX_INVALID_HANDLE (no handle), VX_INVALID_PARAMETER
// (missing argument or refused record), VX_IO_INCOMPLETE (nothing transferred),
// VX_DEVICE_NOT_CONNECTED (no device to open, or a request on a context whose device a refresh
// found gone), VX_NOT_ENOUGH_MEMORY and VX_OTHER_ERROR (an open that failed without a Windows
// error). Printed by the programmer as "[0x%x]".
using VX_STATUS = ULONG;

inline constexpr VX_STATUS VX_OK = 0;
inline constexpr VX_STATUS VX_INVALID_HANDLE = 1;
inline constexpr VX_STATUS VX_BAD_DEVICE = 2;
inline constexpr VX_STATUS VX_NOT_ENOUGH_MEMORY = 5;
inline constexpr VX_STATUS VX_INVALID_PARAMETER = 6;
inline constexpr VX_STATUS VX_NO_MORE_ITEMS = 18;
inline constexpr VX_STATUS VX_TIMEOUT = 19;
inline constexpr VX_STATUS VX_OPERATION_ABORTED = 20;
inline constexpr VX_STATUS VX_IO_PENDING = 24;
inline constexpr VX_STATUS VX_IO_INCOMPLETE = 25;
inline constexpr VX_STATUS VX_HANDLE_EOF = 26;
inline constexpr VX_STATUS VX_BUSY = 27;
inline constexpr VX_STATUS VX_NO_SYSTEM_RESOURCES = 28;
inline constexpr VX_STATUS VX_DEVICE_NOT_CONNECTED = 30;
inline constexpr VX_STATUS VX_OTHER_ERROR = 32;

// The library's version. Nothing is asked of the driver: the programmer prints this one value as
// both the driver and the library version.
inline constexpr ULONG VX_LIBRARY_VERSION = 0x01040001;

// The status for the calling thread's last Windows error (one table, VX_OTHER_ERROR for anything
// it does not list). Call it right after the failed platform call, on the same thread.
VX_STATUS MapLastErrorToStatus();

// ---------------------------------------------------------------------------------------------
// Device handle and context
// ---------------------------------------------------------------------------------------------

// An open device: made zeroed on the process heap by VX_Open, released by VX_Close. The fields are
// the library's own; callers hold only the handle.
struct VX_DEVICE_CONTEXT {
  ULONG IsOpen;                                     // 1 from the open until VX_Close releases the handles
  WINUSB_INTERFACE_HANDLE InterfaceHandle;          // interface 0: every control request
  WINUSB_INTERFACE_HANDLE AssociatedInterfaces[4];  // null where the device has none; [0] takes the pipe time-outs
  HANDLE FileHandle;                                // the device file
  UCHAR* NotifyBuffer;                              // 12 zeroed bytes for a notification reader
  ULONG NotifyBufferLength;                         // 12
  HANDLE NotifyThread;                              // a notification reader's thread while one runs
  ULONG NotifyRunning;                              // 1 while a reader runs; no operation starts one
  ULONG NotifyStop;                                 // set by VX_Close to stop the reader
  UCHAR NotifyPipe;                                 // 0x81
  USHORT VID;                                       // from the device list entry at open
  USHORT PID;
  VX_CHIP_CONFIGURATION Configuration;              // the record as the chip reported it at open
  UCHAR* ConfigDescriptor;                          // the whole configuration descriptor, or null
};

// The address of an open device's context. Null and all-bits-set (VX_NO_HANDLE) both mean that no
// device is open.
using VX_HANDLE = VX_DEVICE_CONTEXT*;
inline VX_HANDLE const VX_NO_HANDLE = reinterpret_cast<VX_HANDLE>(static_cast<std::intptr_t>(-1));

// ---------------------------------------------------------------------------------------------
// Vendor requests. Each is one synchronous control transfer on the context's interface 0; a
// transfer that returns FALSE with last error 0 counts as a success, and a transfer that moves
// fewer bytes than asked leaves the rest of the caller's buffer as it was. The three VX_ requests
// answer VX_INVALID_HANDLE for a null or all-bits-set handle and VX_INVALID_PARAMETER for a missing
// output. Every request answers VX_DEVICE_NOT_CONNECTED, sending nothing, on a handle whose device
// a refresh found gone. A handle given to VX_Close must never be passed again.
// ---------------------------------------------------------------------------------------------

// Reads (read true) or writes `length` bytes of chip register space from `address`, in chunks of
// at most 512 bytes; a short chunk is continued behind the last byte moved. VX_INVALID_PARAMETER
// with nothing sent for a missing handle or buffer; VX_IO_INCOMPLETE when a transfer moves nothing.
VX_STATUS AccessChipRegister(VX_HANDLE handle, ULONG address, UCHAR* buffer, ULONG length, bool read);

// Stores the chip's firmware version (4 bytes, little-endian) in *version.
VX_STATUS VX_GetFirmwareVersion(VX_HANDLE handle, ULONG* version);

// Fills the caller's record from the chip (152 bytes).
VX_STATUS VX_GetChipConfiguration(VX_HANDLE handle, VX_CHIP_CONFIGURATION* configuration);

// Sends the caller's record to the chip, or with null erases the stored one. A record that
// CheckChipConfiguration refuses gives VX_INVALID_PARAMETER, nothing sent and the record
// unchanged; otherwise bits 10 and 11 of its OptionalFeatureSupport are cleared in the caller's
// record before it is sent, whatever the transfer then does.
VX_STATUS VX_SetChipConfiguration(VX_HANDLE handle, VX_CHIP_CONFIGURATION* configuration);

// ---------------------------------------------------------------------------------------------
// Device list. One list per process, built on first use and rebuilt on every refresh; never freed.
// No lock: every device-list and open/close call must come from one thread at a time.
// ---------------------------------------------------------------------------------------------

// The device interface class under which the Pyrene driver package registers the chips.
inline constexpr GUID VX_DEVICE_INTERFACE_GUID = vxusb::kPyreneInterfaceClass;

// Capacity of the device list.
inline constexpr ULONG VX_MAX_DEVICES = 32;

// Flags of an entry.
inline constexpr ULONG VX_FLAGS_OPENED = 0x1;  // opening the device file failed during the scan
inline constexpr ULONG VX_FLAGS_USB2 = 0x2;    // USB 2 mark (release number or bcdUSB 0x0210 and up)
inline constexpr ULONG VX_FLAGS_USB3 = 0x4;    // USB 3 mark (0x0300 and up); both marks may be set

// Family member of an entry (from bit 25 of chip register 0x00018400).
inline constexpr ULONG VX_TYPE_NONE = 0;  // not determined
inline constexpr ULONG VX_TYPE_VEXOR16 = 1;
inline constexpr ULONG VX_TYPE_VEXOR32 = VX_TYPE_VEXOR16 + 1;

// One device of the list.
struct VX_DEVICE_ENTRY {
  WCHAR DevicePath[260];  // interface path: at most 259 units, the rest of a longer one dropped
  USHORT VID;             // after "VID_" in the first hardware id; 0 when not found
  USHORT PID;             // after "PID_"; 0 when not found
  ULONG Flags;            // VX_FLAGS_*
  ULONG Type;             // VX_TYPE_*
  ULONG ID;               // VID << 16 | PID when the hardware ids were read, else 0
  ULONG ListIndex;        // the entry's place in the list, from 0
  char SerialNumber[16];  // string descriptor 3 narrowed; empty when not read
  char Description[32];   // string descriptor 2 narrowed; empty when not read
  VX_HANDLE vxHandle;     // the context through which this process holds the device open, or VX_NO_HANDLE
};

// One device as the caller sees it; the list hands out no handles (vxHandle is always VX_NO_HANDLE).
struct VX_DEVICE_INFO {
  ULONG Flags;
  ULONG Type;
  ULONG ID;  // vendor id in the high 16 bits, product id in the low 16
  ULONG ListIndex;
  char SerialNumber[16];
  char Description[32];
  VX_HANDLE vxHandle;
};

// Builds the device list, or rebuilds it: handles held on devices still present move to their new
// entries by device path, and the contexts of devices that have gone give back their interface
// handles and device files. Such a handle stays the holder's: requests on it answer
// VX_DEVICE_NOT_CONNECTED, and VX_Close still frees it. S_OK, E_OUTOFMEMORY, or the configuration manager's failure as
// an HRESULT; a failed refresh leaves the list in force as it was.
HRESULT VX_RefreshDeviceList();

// Number of devices in the list; 0 while none has been built. Does not refresh.
ULONG VX_GetDeviceCount();

// Copies the list into `list`, which must hold VX_GetDeviceCount() nodes counted after the last
// refresh. Does not refresh; a null `list` is ignored.
void VX_GetDeviceList(VX_DEVICE_INFO* list);

// ---------------------------------------------------------------------------------------------
// Open and close
// ---------------------------------------------------------------------------------------------

// Opens the first device of the list (building the list first when none was built) and stores
// the new handle in *handle and in the entry's vxHandle. On failure *handle is null and nothing is
// left open. Failures that carry no Windows error of their own:
//   VX_INVALID_PARAMETER     null `handle`
//   VX_DEVICE_NOT_CONNECTED  no device in the list
//   VX_NOT_ENOUGH_MEMORY     the context or the notification buffer could not be had
//   VX_OTHER_ERROR           a platform call failed with last error 0
// Otherwise a failed step gives the status of its Windows error; a failed configuration read its
// own status. The caller closes the handle with VX_Close.
VX_STATUS VX_Open(VX_HANDLE* handle);

// The vendor and product ids that the list recorded for the device at open (from its hardware id,
// not from the device). VX_INVALID_HANDLE without a handle, VX_INVALID_PARAMETER without outputs.
VX_STATUS VX_GetVIDPID(VX_HANDLE handle, USHORT* vid, USHORT* pid);

// Releases everything the open took (whatever a refresh already gave back) and clears the list's
// mark. VX_INVALID_HANDLE for null or VX_NO_HANDLE; the handle must not be used again afterwards.
VX_STATUS VX_Close(VX_HANDLE handle);
