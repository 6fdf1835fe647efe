// The form and the record: SaveDataFromUI validates the controls and packs them into a record for
// a write; SaveDataToUI shows a record read from the chip.
#include "app/firmware_features.h"
#include "app/log_lines.h"
#include "app/orvandel_dlg.h"
#include "app/string_descriptors.h"
#include "platform/win32/wtext.h"

namespace {

constexpr int kManufacturerLimit = 15;
constexpr int kDescriptionLimit = 31;
constexpr int kSerialNumberLimit = 15;
constexpr int kTotalStringLimit = 61;  // what the 128-byte area holds beside three headers
constexpr int kMaxPowerMilliamps = 900;
constexpr int kIntervalMin = 1;
constexpr int kIntervalMax = 16;
constexpr UCHAR kIntervalShownForZero = 9;

constexpr UCHAR kPowerAttributesFixed = 0x80;
constexpr UCHAR kSelfPowered = 0x40;
constexpr UCHAR kRemoteWakeup = 0x20;

CString TextOf(const CWnd& edit) {
  CString text;
  edit.GetWindowText(text);
  return text;
}

bool IsChecked(const CButton& button) { return button.GetCheck() == BST_CHECKED; }
int CheckFor(bool checked) { return static_cast<int>(checked ? BST_CHECKED : BST_UNCHECKED); }

// A USB identifier typed as "0x" and up to four hex digits, as the C library's "0x%04X" reads it;
// the whole text may hold no more than those six units.
bool ReadIdentifier(const CWnd& edit, const WCHAR* notHexLine, const WCHAR* tooWideLine, USHORT& field) {
  const CString text = TextOf(edit);
  unsigned value = 0;
  if (_snwscanf_s(text, static_cast<std::size_t>(text.GetLength()), u"0x%04X", &value) < 1) {
    UserLine(notHexLine);
    return false;
  }
  if (text.GetLength() > 6) {
    UserLine(tooWideLine);
    return false;
  }
  field = static_cast<USHORT>(value & 0xFFFF);
  return true;
}

// A signed decimal number as "%d" reads it (leading blanks and a sign allowed, anything after the
// digits ignored) that lies within low..high.
bool ReadNumberWithin(const CWnd& edit, int low, int high, int& value) {
  const CString text = TextOf(edit);
  return _snwscanf_s(text, static_cast<std::size_t>(text.GetLength()), u"%d", &value) >= 1 && value >= low &&
         value <= high;
}

bool LengthWithin(const CString& text, int limit, const WCHAR* line) {
  if (text.GetLength() >= 1 && text.GetLength() <= limit) return true;
  UserLine(line, limit, text.GetLength());
  return false;
}

}  // namespace

BOOL COrvandelDlg::SaveDataFromUI(VX_CHIP_CONFIGURATION* pConfig) {
  TraceLine(u"SaveDataFromUI");

  if (!ReadIdentifier(m_editVendorId, u"ERROR. Vendor ID should be in hex format!",
                      u"ERROR. Vendor ID should be have a 16-bit value!", pConfig->VendorID))
    return FALSE;
  if (!ReadIdentifier(m_editProductId, u"ERROR. Product ID should be in hex format!",
                      u"ERROR. Product ID should be have a 16-bit value!", pConfig->ProductID))
    return FALSE;

  // Lengths in UTF-16 units, checked serial number first.
  const CString manufacturer = TextOf(m_editManufacturer);
  const CString description = TextOf(m_editDescription);
  const CString serialNumber = TextOf(m_editSerialNumber);
  if (!LengthWithin(serialNumber, kSerialNumberLimit,
                    u"ERROR. Serial Number should have a maximum of %d bytes and minimum of 1 byte! Input has %d bytes!"))
    return FALSE;
  if (!LengthWithin(description, kDescriptionLimit,
                    u"ERROR. Description should have a maximum of %d bytes and minimum of 1 byte! Input has %d bytes!"))
    return FALSE;
  if (!LengthWithin(manufacturer, kManufacturerLimit,
                    u"ERROR. Manufacturer should have a maximum of %d bytes and minimum of 1 byte! Input has %d bytes!"))
    return FALSE;
  if (manufacturer.GetLength() + description.GetLength() + serialNumber.GetLength() > kTotalStringLimit) {
    UserLine(u"ERROR. Total length of Manufacturer, Product Description and Serial Number should not exceed %d bytes!",
             kTotalStringLimit);
    return FALSE;
  }
  // Within the limits above the three descriptors always fit the area.
  WriteStringDescriptors(*pConfig, manufacturer.Str(), description.Str(), serialNumber.Str());

  pConfig->PowerAttributes = static_cast<UCHAR>(kPowerAttributesFixed | (IsChecked(m_radioSelfPowered) ? kSelfPowered : 0) |
                                                (IsChecked(m_checkRemoteWakeup) ? kRemoteWakeup : 0));

  int maxPower = 0;
  if (!ReadNumberWithin(m_editMaxPower, 0, kMaxPowerMilliamps, maxPower)) {
    UserLine(u"ERROR. Power consumption should not exceed 900 mA!");
    return FALSE;
  }
  pConfig->PowerConsumption = static_cast<USHORT>(maxPower);

  // No selection (-1) gives the higher value of each pair.
  pConfig->FIFOClock = static_cast<UCHAR>(m_comboFifoClock.GetCurSel() & 1);
  pConfig->FIFOMode = static_cast<UCHAR>(m_comboFifoMode.GetCurSel() & 1);

  // Kappa allows only one channel or one pipe; the combo shows the change even if a later rule fails.
  if (pConfig->FIFOMode == VX_MODE_KAPPA && m_comboChannelConfig.GetCurSel() < VX_CHANNELS_1)
    m_comboChannelConfig.SetCurSel(VX_CHANNELS_1);
  pConfig->ChannelConfig = static_cast<UCHAR>(static_cast<UCHAR>(m_comboChannelConfig.GetCurSel()) % 5);

  USHORT features = 0;
  if (IsChecked(m_checkIgnoreSessionUnderrun)) {
    features |= DisableCancelOnUnderrun;
    if (IsChecked(m_radioUnderrunBusWidth)) features |= UnderrunDisabled;
  }
  if (IsChecked(m_checkBatteryCharging)) features |= BatteryChargingEnabled;
  for (int channel = 1; channel <= 4; ++channel)
    if (IsChecked(m_checkNotify[channel - 1])) features |= NotificationEnabledChannel(channel);
  pConfig->OptionalFeatureSupport = features;

  if (features & BatteryChargingEnabled) {
    const int dcp = m_comboBcDcp.GetCurSel();
    const int cdp = m_comboBcCdp.GetCurSel();
    const int sdp = m_comboBcSdp.GetCurSel();
    const int byDefault = m_comboBcDefault.GetCurSel();
    if (dcp == cdp || dcp == sdp || dcp == byDefault || cdp == sdp || cdp == byDefault || sdp == byDefault) {
      UserLine(u"ERROR. Battery Charging Pin Configuration should be unique for each type!");
      return FALSE;
    }
    pConfig->BatteryChargingGPIOConfig =
        static_cast<UCHAR>(((dcp & 3) << 6) | ((cdp & 3) << 4) | ((sdp & 3) << 2) | (byDefault & 3));
    UserLine(u"BatteryChargingGPIOConfig: 0x%X", static_cast<unsigned>(pConfig->BatteryChargingGPIOConfig));
  }

  pConfig->MSIOControl = VX_MSIO_FIXED_BITS | static_cast<ULONG>(m_comboFifoDataDrive.GetCurSel() & 3) |
                         (static_cast<ULONG>(m_comboFifoClockDrive.GetCurSel() & 3) << 4);
  pConfig->GPIOControl = (static_cast<ULONG>(m_comboGpio0Drive.GetCurSel() & 3) << 8) |
                         (static_cast<ULONG>(m_comboGpio1Drive.GetCurSel() & 3) << 10);

  // Read whether or not the edit is enabled: older firmware keeps whatever the last read put there.
  int interval = 0;
  if (!ReadNumberWithin(m_editBInterval, kIntervalMin, kIntervalMax, interval)) {
    UserLine(u"bInterval ERROR. Invalid input. Valid range is 1 - 16. ");
    return FALSE;
  }
  pConfig->bInterval = static_cast<UCHAR>(interval);
  return TRUE;
}

void COrvandelDlg::SaveDataToUI(const VX_CHIP_CONFIGURATION* pConfig) {
  TraceLine(u"SaveDataToUI");
  const bool newerFirmware = HasNewerFirmwareFeatures(m_firmwareVersion.load());
  WCHAR number[16];

  _snwprintf_s(number, 16, _TRUNCATE, u"0x%04X", static_cast<unsigned>(pConfig->VendorID));
  m_editVendorId.SetWindowText(number);
  _snwprintf_s(number, 16, _TRUNCATE, u"0x%04X", static_cast<unsigned>(pConfig->ProductID));
  m_editProductId.SetWindowText(number);

  // A descriptor that runs past the area is cut at its end.
  const auto texts = ReadStringDescriptors(*pConfig);
  m_editManufacturer.SetWindowText(texts[0].c_str());
  m_editDescription.SetWindowText(texts[1].c_str());
  m_editSerialNumber.SetWindowText(texts[2].c_str());

  const bool selfPowered = pConfig->PowerAttributes & kSelfPowered;
  m_radioSelfPowered.SetCheck(CheckFor(selfPowered));
  m_radioBusPowered.SetCheck(CheckFor(!selfPowered));
  m_checkRemoteWakeup.SetCheck(CheckFor(pConfig->PowerAttributes & kRemoteWakeup));

  _snwprintf_s(number, 16, _TRUNCATE, u"%d", static_cast<int>(pConfig->PowerConsumption));
  m_editMaxPower.SetWindowText(number);

  // Values outside a list leave it without a selection.
  m_comboFifoClock.SetCurSel(pConfig->FIFOClock);
  m_comboFifoMode.SetCurSel(pConfig->FIFOMode);
  m_comboChannelConfig.SetCurSel(pConfig->ChannelConfig);
  m_comboFifoClockDrive.SetCurSel(static_cast<int>((pConfig->MSIOControl >> 4) & 3));
  m_comboFifoDataDrive.SetCurSel(static_cast<int>(pConfig->MSIOControl & 3));
  m_comboGpio0Drive.SetCurSel(static_cast<int>((pConfig->GPIOControl >> 8) & 3));
  m_comboGpio1Drive.SetCurSel(static_cast<int>((pConfig->GPIOControl >> 10) & 3));

  const USHORT features = pConfig->OptionalFeatureSupport;
  const bool ignoreUnderrun = features & DisableCancelOnUnderrun;
  m_checkIgnoreSessionUnderrun.SetCheck(CheckFor(ignoreUnderrun));
  if (ignoreUnderrun && newerFirmware) {
    m_radioUnderrunBusWidth.SetCheck(CheckFor(features & UnderrunDisabled));
    m_radioUnderrunBusWidth.EnableWindow(TRUE);
    m_radioUnderrunMaxPacket.SetCheck(CheckFor(!IsChecked(m_radioUnderrunBusWidth)));
    m_radioUnderrunMaxPacket.EnableWindow(TRUE);
  } else if (ignoreUnderrun) {
    // Older firmware has no bus-width choice: it is never left checked where the engineer cannot see it.
    m_radioUnderrunBusWidth.SetCheck(CheckFor(false));
    m_radioUnderrunBusWidth.EnableWindow(FALSE);
    m_radioUnderrunMaxPacket.SetCheck(CheckFor(true));
    m_radioUnderrunMaxPacket.EnableWindow(TRUE);
  } else {
    m_radioUnderrunBusWidth.EnableWindow(FALSE);
    m_radioUnderrunMaxPacket.EnableWindow(FALSE);
  }

  for (int channel = 1; channel <= 4; ++channel)
    m_checkNotify[channel - 1].SetCheck(CheckFor(features & NotificationEnabledChannel(channel)));

  const bool batteryCharging = features & BatteryChargingEnabled;
  m_checkBatteryCharging.SetCheck(CheckFor(batteryCharging));
  CComboBox* const pinCombos[] = {&m_comboBcDcp, &m_comboBcCdp, &m_comboBcSdp, &m_comboBcDefault};
  if (batteryCharging) {
    const UCHAR pins = pConfig->BatteryChargingGPIOConfig;
    for (int i = 0; i < 4; ++i) pinCombos[i]->SetCurSel((pins >> (6 - 2 * i)) & 3);
  }
  for (CComboBox* combo : pinCombos) combo->EnableWindow(batteryCharging ? TRUE : FALSE);

  _snwprintf_s(number, 16, _TRUNCATE, u"%d",
               static_cast<int>(pConfig->bInterval == 0 ? kIntervalShownForZero : pConfig->bInterval));
  m_editBInterval.SetWindowText(number);
  m_editBInterval.EnableWindow(newerFirmware ? TRUE : FALSE);
}
