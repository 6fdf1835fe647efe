// COrvandelDlg: the programmer's one window, a modal dialog on the template IDD_MAIN_DIALOG. Its
// members hold the form of one VX_CHIP_CONFIGURATION, the log pane and the five push buttons.
//
// The member functions live in files by area: orvandel_dlg.cpp (construction, controls, message
// map, initialisation, painting), dialog_form.cpp (controls to record and back), dialog_rules.cpp
// (rules between controls, serial randomizer), dialog_dumps.cpp (field and hex dumps),
// dialog_device_check.cpp (the one-device check), dialog_operations.cpp (read, write, erase and
// their workers) and dialog_help.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/random_seed.h"
#include "app/resource.h"
#include "library/pyrene.h"
#include "platform/ui/framework.h"

class COrvandelDlg : public CDialogEx {
 public:
  explicit COrvandelDlg(CWnd* pParent = nullptr);
  ~COrvandelDlg() override = default;

  enum { IDD = IDD_MAIN_DIALOG };

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;

  // Messages.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();

  // Notifications of the form's controls.
  void OnBnClickedWriteConfiguration();
  void OnBnClickedReadConfiguration();
  void OnBnClickedEraseConfiguration();
  void OnBnClickedHelp();
  void OnBnClickedRandomize();
  void OnBnClickedBatteryCharging();
  void OnCbnSelchangeFifoMode();
  void OnBnClickedDisableChipPowerdown();
  void OnCbnSelchangeChannelConfig();
  void OnBnClickedIgnoreSessionUnderrun();
  void OnBnClickedBusPowered();
  void OnBnClickedSelfPowered();

  // The form and the record.
  BOOL SaveDataFromUI(VX_CHIP_CONFIGURATION* pConfig);
  void SaveDataToUI(const VX_CHIP_CONFIGURATION* pConfig);
  void LogConfiguration(const VX_CHIP_CONFIGURATION* pConfig, BOOL bAfterRead);
  void LogHexDump(const VX_CHIP_CONFIGURATION* pConfig);

  // The device and the operations.
  BOOL CheckSingleDevice();
  BOOL RecvData(VX_CHIP_CONFIGURATION* pConfig);
  BOOL SendData(VX_CHIP_CONFIGURATION* pConfig);
  static unsigned ReadConfigurationWorker(void* pParam);
  static unsigned WriteConfigurationWorker(void* pParam);
  static unsigned EraseConfigurationWorker(void* pParam);
  // Queues `worker` for a click on `button`, with a thread to run it, unless the button is disabled.
  void StartOperation(CButton& button, unsigned (*worker)(void*));
  // The thread of a queued operation: runs the oldest one in its turn.
  static unsigned OperationThread(void* pParam);
  // Write, Read and Erase, in this order; enabled only while no operation waits.
  void EnableOperationButtons(BOOL enable);

  DECLARE_MESSAGE_MAP()

  HICON m_hIcon;
  // The firmware version of the latest read attempt (0 before any, or when its request failed).
  // Written by read workers, read by the user-interface thread: one atomic 32-bit value, no lock.
  std::atomic<DWORD> m_firmwareVersion;
  CRichEditCtrl m_editVendorId;
  CRichEditCtrl m_editProductId;
  CRichEditCtrl m_editManufacturer;
  CRichEditCtrl m_editDescription;
  CRichEditCtrl m_editSerialNumber;
  CComboBox m_comboFifoClock;
  CComboBox m_comboFifoMode;
  CComboBox m_comboChannelConfig;
  CComboBox m_comboFifoDataDrive;
  CComboBox m_comboFifoClockDrive;
  CComboBox m_comboGpio0Drive;
  CComboBox m_comboGpio1Drive;
  CButton m_radioBusPowered;
  CButton m_radioSelfPowered;
  CButton m_checkRemoteWakeup;
  CRichEditCtrl m_editMaxPower;
  CButton m_checkNotify[4];  // element i: channel i + 1
  CButton m_checkBatteryCharging;
  CButton m_checkIgnoreSessionUnderrun;
  CButton m_buttonWrite;
  CButton m_buttonRead;
  CButton m_buttonErase;
  CButton m_buttonHelp;
  CButton m_buttonRandomize;
  CComboBox m_comboBcDcp;
  CComboBox m_comboBcCdp;
  CComboBox m_comboBcSdp;
  CComboBox m_comboBcDefault;
  CRichEditCtrl m_editLogPane;
  CRandomSeed m_randomSeed;  // seeds the generator between m_editLogPane and m_editBInterval
  CRichEditCtrl m_editBInterval;
  CButton m_checkKeepFifoClockOn;
  CButton m_checkDisableChipPowerdown;
  CButton m_radioUnderrunMaxPacket;
  CButton m_radioUnderrunBusWidth;
  // Operations clicked and not yet begun, oldest first, one thread waiting for each; and whether one
  // is under way, from before its first step to after its last (an erase's read included).
  std::mutex m_operationsMutex;
  std::deque<unsigned (*)(void*)> m_waitingOperations;  // guarded by m_operationsMutex
  bool m_operationRunning = false;                      // guarded by m_operationsMutex
  std::condition_variable m_operationTurn;              // an operation has ended
};
