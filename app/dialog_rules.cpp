// Rules between the form's controls, run for the engineer's own clicks and picks, and the serial
// number randomizer. None of them logs or touches the device.
#include "app/firmware_features.h"
#include "app/orvandel_dlg.h"
#include "platform/win32/crt_random.h"

namespace {

constexpr WCHAR kSerialCharacters[] = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kSerialCharacterCount = 62;
constexpr int kRandomSerialLength = 15;
static_assert(sizeof kSerialCharacters / sizeof kSerialCharacters[0] == kSerialCharacterCount + 1);

// Kappa mode allows one channel, one OUT pipe or one IN pipe: anything wider falls back to one
// channel (no selection included).
void KeepKappaToOneChannel(CComboBox& channels) {
  if (channels.GetCurSel() < VX_CHANNELS_1) channels.SetCurSel(VX_CHANNELS_1);
}

}  // namespace

void COrvandelDlg::OnBnClickedRandomize() {
  WCHAR serial[kRandomSerialLength + 1] = {};
  for (int i = 0; i < kRandomSerialLength; ++i) {
    // Scaled from the generator's 15 bits: each character comes up for 528 or 529 of 32768 draws.
    const int draw = vxplat::rand();
    const auto index = static_cast<unsigned>(draw * (1.0 / (vxplat::kCrtRandMax + 1)) * kSerialCharacterCount);
    serial[i] = kSerialCharacters[index];
  }
  m_editSerialNumber.SetWindowText(serial);
}

void COrvandelDlg::OnBnClickedBatteryCharging() {
  const BOOL enable = m_checkBatteryCharging.GetCheck() != BST_UNCHECKED ? TRUE : FALSE;
  m_comboBcDcp.EnableWindow(enable);
  m_comboBcCdp.EnableWindow(enable);
  m_comboBcSdp.EnableWindow(enable);
  m_comboBcDefault.EnableWindow(enable);
}

void COrvandelDlg::OnCbnSelchangeFifoMode() {
  if (m_comboFifoMode.GetCurSel() != VX_MODE_KAPPA) {
    m_comboChannelConfig.EnableWindow(TRUE);
    if (m_comboChannelConfig.GetCurSel() != VX_CHANNELS_4) m_comboChannelConfig.SetCurSel(VX_CHANNELS_4);
  } else {
    KeepKappaToOneChannel(m_comboChannelConfig);
  }
}

void COrvandelDlg::OnCbnSelchangeChannelConfig() {
  if (m_comboFifoMode.GetCurSel() == VX_MODE_KAPPA) KeepKappaToOneChannel(m_comboChannelConfig);
}

void COrvandelDlg::OnBnClickedIgnoreSessionUnderrun() {
  if (m_checkIgnoreSessionUnderrun.GetCheck() != BST_UNCHECKED) {
    // The engineer starts on the MaxPacketSize choice; the bus-width choice only exists for
    // newer firmware and is never left checked where it is not offered.
    m_radioUnderrunMaxPacket.SetCheck(BST_CHECKED);
    m_radioUnderrunMaxPacket.EnableWindow(TRUE);
    m_radioUnderrunBusWidth.SetCheck(BST_UNCHECKED);
    m_radioUnderrunBusWidth.EnableWindow(HasNewerFirmwareFeatures(m_firmwareVersion.load()) ? TRUE : FALSE);
  } else {
    m_radioUnderrunMaxPacket.SetCheck(BST_UNCHECKED);
    m_radioUnderrunBusWidth.SetCheck(BST_UNCHECKED);
    m_radioUnderrunMaxPacket.EnableWindow(FALSE);
    m_radioUnderrunBusWidth.EnableWindow(FALSE);
  }
}
