/*
 * Builds the main dialog object and puts its form into a default state. The constructor registers
 * the program's resources and loads the icon. DoDataExchange binds each template control to its
 * member. After the base class has done that binding, OnInitDialog creates the shared logger on
 * the log pane, writes a start banner and fills each field with a default value. Options tied to
 * another control (the battery-charging pin lists, the underrun choice and bInterval) start
 * disabled, and the keep-clock and powerdown checks start hidden as well.
 */
#include "app/orvandel_dlg.h"

#include <algorithm>
#include <new>

#include "app/log_lines.h"
#include "app/program_resources.h"
#include "logging/logger.h"
#include "platform/usb/vexor_ids.h"
#include "platform/win32/clock.h"
#include "platform/win32/wtext.h"

namespace {

// Shown both in the trace banner and as the first user line of the log pane; it matches the
// caption in the dialog template.
constexpr const WCHAR* kCaption = u"Vexor Chip Configuration Programmer";
// Top rule of the trace banner; the closing rule below differs only by its trailing line break.
constexpr const WCHAR* kBannerRule = u" ------------------------------------------------------------";
constexpr const WCHAR* kBannerRuleEnd = u" ------------------------------------------------------------\n";
// "Mmm dd yyyy" (a one-digit day padded with a blank) and "hh:mm:ss", as the compiler gives them.
constexpr const WCHAR* kBuildDate = u"" __DATE__;
// The u"" prefix joins the macro's narrow literal into a wide one, so it can be passed as a %s
// argument to the wide format.
constexpr const WCHAR* kBuildTime = u"" __TIME__;

// Index i shows the two-bit pin pattern i in binary, so list position and value agree: index 2
// shows "10", GPIO1 high and GPIO0 low.
constexpr const WCHAR* kPinLevels[] = {u"00 (GPIO1=0, GPIO0=0)", u"01 (GPIO1=0, GPIO0=1)", u"10 (GPIO1=1, GPIO0=0)",
                                       u"11 (GPIO1=1, GPIO0=1)"};
constexpr const WCHAR* kDriveStrengths[] = {u"50 Ohm", u"35 Ohm", u"25 Ohm", u"18 Ohm"};

// Taking the array by reference lets N be deduced, so both the named tables and the braced string
// lists written at the call need no count.
template <std::size_t N>
void FillList(CComboBox& combo, const WCHAR* const (&entries)[N], int selected) {
  // The lists have no CBS_SORT, so each string lands at the index of its position in entries,
  // which is what the selected index assumes.
  for (const WCHAR* entry : entries) combo.AddString(entry);
  combo.SetCurSel(selected);
}

}  // namespace

COrvandelDlg::COrvandelDlg(CWnd* pParent) : CDialogEx(IDD_MAIN_DIALOG, pParent), m_hIcon(nullptr), m_firmwareVersion(0) {
  // Called before LoadIconW, which looks up IDI_MAIN_ICON among the instance's resources.
  RegisterProgramResources();
  m_hIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_MAIN_ICON));
}

// Attaches each member to the control with the given ID. The base OnInitDialog triggers this, so
// members can be used only after that call. m_checkNotify[i] is bound to channel i + 1.
void COrvandelDlg::DoDataExchange(CDataExchange* pDX) {
  CDialogEx::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_VENDOR_ID, m_editVendorId);
  DDX_Control(pDX, IDC_PRODUCT_ID, m_editProductId);
  DDX_Control(pDX, IDC_MANUFACTURER, m_editManufacturer);
  DDX_Control(pDX, IDC_DESCRIPTION, m_editDescription);
  DDX_Control(pDX, IDC_SERIAL_NUMBER, m_editSerialNumber);
  DDX_Control(pDX, IDC_BUS_POWERED, m_radioBusPowered);
  DDX_Control(pDX, IDC_SELF_POWERED, m_radioSelfPowered);
  DDX_Control(pDX, IDC_REMOTE_WAKEUP, m_checkRemoteWakeup);
  DDX_Control(pDX, IDC_MAX_POWER, m_editMaxPower);
  DDX_Control(pDX, IDC_FIFO_CLOCK, m_comboFifoClock);
  DDX_Control(pDX, IDC_FIFO_MODE, m_comboFifoMode);
  DDX_Control(pDX, IDC_CHANNEL_CONFIG, m_comboChannelConfig);
  DDX_Control(pDX, IDC_NOTIFY_CH1, m_checkNotify[0]);
  DDX_Control(pDX, IDC_NOTIFY_CH2, m_checkNotify[1]);
  DDX_Control(pDX, IDC_NOTIFY_CH3, m_checkNotify[2]);
  DDX_Control(pDX, IDC_NOTIFY_CH4, m_checkNotify[3]);
  DDX_Control(pDX, IDC_BATTERY_CHARGING, m_checkBatteryCharging);
  DDX_Control(pDX, IDC_IGNORE_SESSION_UNDERRUN, m_checkIgnoreSessionUnderrun);
  DDX_Control(pDX, IDC_BC_DCP, m_comboBcDcp);
  DDX_Control(pDX, IDC_BC_CDP, m_comboBcCdp);
  DDX_Control(pDX, IDC_BC_SDP, m_comboBcSdp);
  DDX_Control(pDX, IDC_BC_DEFAULT, m_comboBcDefault);
  DDX_Control(pDX, IDC_WRITE_CONFIGURATION, m_buttonWrite);
  DDX_Control(pDX, IDC_READ_CONFIGURATION, m_buttonRead);
  DDX_Control(pDX, IDC_ERASE_CONFIGURATION, m_buttonErase);
  DDX_Control(pDX, IDC_HELP_BUTTON, m_buttonHelp);
  DDX_Control(pDX, IDC_RANDOMIZE, m_buttonRandomize);
  DDX_Control(pDX, IDC_LOG_PANE, m_editLogPane);
  DDX_Control(pDX, IDC_FIFO_DATA_DRIVE, m_comboFifoDataDrive);
  DDX_Control(pDX, IDC_FIFO_CLOCK_DRIVE, m_comboFifoClockDrive);
  DDX_Control(pDX, IDC_GPIO0_DRIVE, m_comboGpio0Drive);
  DDX_Control(pDX, IDC_GPIO1_DRIVE, m_comboGpio1Drive);
  DDX_Control(pDX, IDC_BINTERVAL, m_editBInterval);
  DDX_Control(pDX, IDC_KEEP_FIFO_CLOCK_ON, m_checkKeepFifoClockOn);
  DDX_Control(pDX, IDC_DISABLE_CHIP_POWERDOWN, m_checkDisableChipPowerdown);
  DDX_Control(pDX, IDC_UNDERRUN_MAXPACKET, m_radioUnderrunMaxPacket);
  DDX_Control(pDX, IDC_UNDERRUN_BUSWIDTH, m_radioUnderrunBusWidth);
}

BEGIN_MESSAGE_MAP(COrvandelDlg, CDialogEx)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_WRITE_CONFIGURATION, &COrvandelDlg::OnBnClickedWriteConfiguration)
  ON_BN_CLICKED(IDC_READ_CONFIGURATION, &COrvandelDlg::OnBnClickedReadConfiguration)
  ON_BN_CLICKED(IDC_ERASE_CONFIGURATION, &COrvandelDlg::OnBnClickedEraseConfiguration)
  ON_BN_CLICKED(IDC_HELP_BUTTON, &COrvandelDlg::OnBnClickedHelp)
  ON_BN_CLICKED(IDC_RANDOMIZE, &COrvandelDlg::OnBnClickedRandomize)
  ON_BN_CLICKED(IDC_BATTERY_CHARGING, &COrvandelDlg::OnBnClickedBatteryCharging)
  ON_CBN_SELCHANGE(IDC_FIFO_MODE, &COrvandelDlg::OnCbnSelchangeFifoMode)
  ON_BN_CLICKED(IDC_DISABLE_CHIP_POWERDOWN, &COrvandelDlg::OnBnClickedDisableChipPowerdown)
  ON_CBN_SELCHANGE(IDC_CHANNEL_CONFIG, &COrvandelDlg::OnCbnSelchangeChannelConfig)
  ON_BN_CLICKED(IDC_IGNORE_SESSION_UNDERRUN, &COrvandelDlg::OnBnClickedIgnoreSessionUnderrun)
  ON_BN_CLICKED(IDC_BUS_POWERED, &COrvandelDlg::OnBnClickedBusPowered)
  ON_BN_CLICKED(IDC_SELF_POWERED, &COrvandelDlg::OnBnClickedSelfPowered)
END_MESSAGE_MAP()

BOOL COrvandelDlg::OnInitDialog() {
  // Must come first: it runs DoDataExchange, and the member controls used below are attached only
  // then.
  CDialogEx::OnInitDialog();

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  CWnd* logPane = GetDlgItem(IDC_LOG_PANE);
  // With nothrow, a failed allocation leaves g_pLogger null, and every TraceLine and UserLine
  // below then writes nothing instead of throwing. A missing log pane passes a null window handle.
  g_pLogger = new (std::nothrow) CLogger(logPane ? logPane->GetSafeHwnd() : nullptr);

  SYSTEMTIME started;
  GetLocalTime(&started);
  TraceLine(kBannerRule);
  TraceLine(u"| %s", kCaption);
  TraceLine(u"| Built   %s %s", kBuildDate, kBuildTime);
  TraceLine(u"| Started %02d  %02d %04d %02d:%02d:%02d", started.wMonth, started.wDay, started.wYear, started.wHour,
            started.wMinute, started.wSecond);
  TraceLine(kBannerRuleEnd);
  UserLine(u"%s\n", kCaption);

  WCHAR number[16];
  // _TRUNCATE cuts overlong output instead of failing. For a value below 0x10000, %04X gives six
  // characters in all, so 0x1A becomes "0x001A".
  _snwprintf_s(number, 16, _TRUNCATE, u"0x%04X", vxusb::kMakerVendorId);
  m_editVendorId.SetWindowText(number);
  _snwprintf_s(number, 16, _TRUNCATE, u"0x%04X", std::max(vxusb::kVexor16ProductId, vxusb::kVexor32ProductId));
  m_editProductId.SetWindowText(number);
  m_editManufacturer.SetWindowText(u"Tavrel");
  m_editDescription.SetWindowText(u"Tavrel SuperSpeed-FIFO Bridge");
  m_editSerialNumber.SetWindowText(u"000000000001");
  m_radioBusPowered.SetCheck(BST_UNCHECKED);
  m_radioSelfPowered.SetCheck(BST_CHECKED);
  m_checkRemoteWakeup.SetCheck(BST_CHECKED);
  // 96 mA; by the help text's rule this gives bMaxPower 12 on USB 3 and 48 on USB 2.
  _snwprintf_s(number, 16, _TRUNCATE, u"%d", 96);
  m_editMaxPower.SetWindowText(number);
  // The VX_ constants are used as list indexes, so each list's strings must stay in the order of
  // those constants' values.
  FillList(m_comboFifoClock, {u"100 MHz", u"66 MHz"}, VX_CLOCK_100_MHZ);
  FillList(m_comboFifoMode, {u"Kappa Mode", u"Sigma Mode"}, VX_MODE_SIGMA);
  FillList(m_comboChannelConfig, {u"4 Channels", u"2 Channels", u"1 Channel", u"1 OUT Pipe", u"1 IN Pipe"},
           VX_CHANNELS_4);
  FillList(m_comboFifoDataDrive, kDriveStrengths, 0);
  FillList(m_comboFifoClockDrive, kDriveStrengths, 0);
  FillList(m_comboGpio0Drive, kDriveStrengths, 0);
  FillList(m_comboGpio1Drive, kDriveStrengths, 0);
  m_checkIgnoreSessionUnderrun.SetCheck(BST_UNCHECKED);
  m_radioUnderrunBusWidth.SetCheck(BST_UNCHECKED);
  m_radioUnderrunBusWidth.EnableWindow(FALSE);
  m_radioUnderrunMaxPacket.SetCheck(BST_UNCHECKED);
  m_radioUnderrunMaxPacket.EnableWindow(FALSE);
  for (CButton& notify : m_checkNotify) notify.SetCheck(BST_UNCHECKED);
  m_checkBatteryCharging.SetCheck(BST_UNCHECKED);
  // Preselects DCP 11, CDP 10, SDP 01 and Default 00, the help text's sample setting 11100100b.
  // All four lists start disabled, since Battery Charging starts unchecked.
  FillList(m_comboBcDcp, kPinLevels, 3);
  m_comboBcDcp.EnableWindow(FALSE);
  FillList(m_comboBcCdp, kPinLevels, 2);
  m_comboBcCdp.EnableWindow(FALSE);
  FillList(m_comboBcSdp, kPinLevels, 1);
  m_comboBcSdp.EnableWindow(FALSE);
  FillList(m_comboBcDefault, kPinLevels, 0);
  m_comboBcDefault.EnableWindow(FALSE);
  // The default bInterval of 9 means 2**(9-1) = 256 frames by the help text's formula.
  _snwprintf_s(number, 16, _TRUNCATE, u"%d", 9);
  m_editBInterval.SetWindowText(number);
  m_editBInterval.EnableWindow(FALSE);
  m_checkDisableChipPowerdown.SetCheck(BST_UNCHECKED);
  m_checkDisableChipPowerdown.EnableWindow(FALSE);
  m_checkDisableChipPowerdown.ShowWindow(SW_HIDE);
  m_checkKeepFifoClockOn.SetCheck(BST_UNCHECKED);
  m_checkKeepFifoClockOn.EnableWindow(FALSE);
  m_checkKeepFifoClockOn.ShowWindow(SW_HIDE);

  return TRUE;
}

void COrvandelDlg::OnSysCommand(UINT nID, LPARAM lParam) { CDialogEx::OnSysCommand(nID, lParam); }

void COrvandelDlg::OnPaint() {
  // Only the minimized window is drawn here, as the icon centred in the client area; otherwise the
  // base class paints.
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    // The + 1 rounds the half up: a client width of 33 and an icon width of 32 give (33 - 32 + 1)
    // / 2 = 1.
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialogEx::OnPaint();
  }
}

HCURSOR COrvandelDlg::OnQueryDragIcon() { return m_hIcon; }

void COrvandelDlg::OnBnClickedBusPowered() {}
void COrvandelDlg::OnBnClickedSelfPowered() {}
void COrvandelDlg::OnBnClickedDisableChipPowerdown() {}
