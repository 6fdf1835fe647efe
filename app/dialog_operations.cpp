// Read, Write and Erase: the click handlers, the workers that carry the operations out while the
// dialog goes on serving its controls, one read attempt (RecvData) and the sending of a record or
// of the erase request (SendData).
#include <cstring>

#include "app/device_communication.h"
#include "app/log_lines.h"
#include "app/orvandel_dlg.h"
#include "platform/win32/clock.h"

namespace {

constexpr int kReadAttempts = 5;
constexpr DWORD kReadRetryPauseMs = 1000;     // after every failed attempt, the last one included
constexpr DWORD kAfterWritePauseMs = 2000;    // after a successful write or erase, buttons still disabled

}  // namespace

// Operations never overlap: two at once would share the library's device list, which has no lock,
// and could open the same chip. The buttons go off in the click handler, before the worker exists,
// so a second click of a double click finds them disabled; a click that reaches the handler all
// the same while its button is disabled is refused. A click on an enabled button always starts
// its operation: in the moment between a worker enabling the buttons and returning, or between an
// erase and its read, the new operation waits for its turn instead of being lost. The dialog counts
// its workers and waits for them before it goes.
template <unsigned (*Worker)(void*)>
void COrvandelDlg::StartOperation(CButton& button) {
  if (!button.IsWindowEnabled()) return;
  EnableOperationButtons(FALSE);
  if (!StartWorker(&OperationThread<Worker>, this)) EnableOperationButtons(TRUE);
}

template <unsigned (*Worker)(void*)>
unsigned COrvandelDlg::OperationThread(void* pParam) {
  auto* dlg = static_cast<COrvandelDlg*>(pParam);
  std::lock_guard turn(dlg->m_operationTurn);
  // One that was still waiting when the dialog ended never begins: nobody would see it.
  if (dlg->Ended()) return 1;
  return Worker(pParam);
}

void COrvandelDlg::OnBnClickedWriteConfiguration() { StartOperation<&COrvandelDlg::WriteConfigurationWorker>(m_buttonWrite); }
void COrvandelDlg::OnBnClickedReadConfiguration() { StartOperation<&COrvandelDlg::ReadConfigurationWorker>(m_buttonRead); }
void COrvandelDlg::OnBnClickedEraseConfiguration() { StartOperation<&COrvandelDlg::EraseConfigurationWorker>(m_buttonErase); }

void COrvandelDlg::EnableOperationButtons(BOOL enable) {
  m_buttonWrite.EnableWindow(enable);
  m_buttonRead.EnableWindow(enable);
  m_buttonErase.EnableWindow(enable);
}

unsigned COrvandelDlg::ReadConfigurationWorker(void* pParam) {
  auto* dlg = static_cast<COrvandelDlg*>(pParam);
  dlg->EnableOperationButtons(FALSE);
  VX_CHIP_CONFIGURATION config;
  std::memset(&config, 0, sizeof config);
  if (dlg->CheckSingleDevice()) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
      if (dlg->RecvData(&config)) {
        dlg->LogConfiguration(&config, TRUE);
        dlg->SaveDataToUI(&config);
        break;
      }
      Sleep(kReadRetryPauseMs);
      // Once the dialog has gone nobody waits for the record: closing must not wait for the
      // remaining attempts, each of which may run into the chip's time-outs.
      if (dlg->Ended()) break;
    }
  }
  dlg->EnableOperationButtons(TRUE);
  return 1;
}

unsigned COrvandelDlg::WriteConfigurationWorker(void* pParam) {
  auto* dlg = static_cast<COrvandelDlg*>(pParam);
  dlg->EnableOperationButtons(FALSE);
  VX_CHIP_CONFIGURATION config;
  std::memset(&config, 0, sizeof config);
  if (dlg->SaveDataFromUI(&config)) {
    dlg->LogConfiguration(&config, FALSE);
    if (dlg->CheckSingleDevice() && dlg->SendData(&config)) Sleep(kAfterWritePauseMs);
  }
  dlg->EnableOperationButtons(TRUE);
  return 1;
}

unsigned COrvandelDlg::EraseConfigurationWorker(void* pParam) {
  auto* dlg = static_cast<COrvandelDlg*>(pParam);
  dlg->EnableOperationButtons(FALSE);
  BOOL erased = FALSE;
  if (dlg->CheckSingleDevice()) {
    erased = dlg->SendData(nullptr);
    if (erased) Sleep(kAfterWritePauseMs);
  }
  dlg->EnableOperationButtons(TRUE);
  // The chip now runs its defaults; show them, as a click on Read would. Not once the dialog has
  // gone: nobody would see them.
  if (erased && !dlg->Ended()) ReadConfigurationWorker(pParam);
  return 1;
}

BOOL COrvandelDlg::RecvData(VX_CHIP_CONFIGURATION* pConfig) {
  TraceLine(u"RecvData");
  CDeviceCommunication device;
  device.Open();  // after a failed open both requests fail on their own, as a failed read
  const ULONG version = device.GetFirmwareVersion();
  UserLine(u"Device Firmware Version: 0x%04X", version);
  m_firmwareVersion = version;
  UserLine(u"Pyrene Driver Version: 0x%08X", VX_LIBRARY_VERSION);
  UserLine(u"Pyrene Library Version: 0x%08X", VX_LIBRARY_VERSION);
  UserLine(u"");
  const BOOL read = device.Read(pConfig) == CDeviceCommunication::kOk ? TRUE : FALSE;
  if (read) {
    TraceLine(u"\tReadConfigureSettings SUCCESSFUL!");
    UserLine(u"READ CONFIGURATION");
    LogHexDump(pConfig);
    UserLine(u"");
  } else {
    UserLine(u"ERROR. Read operation failed!");
  }
  device.Close();
  TraceLine(u"");
  return read;
}

BOOL COrvandelDlg::SendData(VX_CHIP_CONFIGURATION* pConfig) {
  TraceLine(u"SendData");
  if (pConfig) {
    UserLine(u"WRITE CONFIGURATION");
    LogHexDump(pConfig);
    UserLine(u"");
  }
  CDeviceCommunication device;
  device.Open();  // after a failed open the request fails on its own
  const BOOL written = device.Write(pConfig) == CDeviceCommunication::kOk ? TRUE : FALSE;
  if (written) {
    TraceLine(u"\tWriteConfigureSettings SUCCESSFUL!");
  } else {
    UserLine(u"ERROR. Write operation failed!");
  }
  device.Close();
  TraceLine(u"\n\n");
  return written;
}
