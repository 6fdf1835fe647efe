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
// the same while its button is disabled is refused. A click on an enabled button always queues its
// operation: in the moment between a worker enabling the buttons and returning, or between an
// erase and its read, the new operation waits for its turn instead of being lost, and the buttons
// not yet enabled stay off until no operation waits. Each queued operation has a thread of its
// own; whichever thread gets the turn runs the oldest one, so operations run in click order. The
// dialog counts its workers and waits for them before it goes.
void COrvandelDlg::StartOperation(CButton& button, unsigned (*worker)(void*)) {
  if (!button.IsWindowEnabled()) return;
  EnableOperationButtons(FALSE);
  {
    std::lock_guard lock(m_operationsMutex);
    m_waitingOperations.push_back(worker);
  }
  if (StartWorker(&OperationThread, this)) return;
  {
    // The newest one, which no thread will take: the threads there are take the older ones.
    std::lock_guard lock(m_operationsMutex);
    m_waitingOperations.pop_back();
  }
  EnableOperationButtons(TRUE);
}

unsigned COrvandelDlg::OperationThread(void* pParam) {
  auto* dlg = static_cast<COrvandelDlg*>(pParam);
  unsigned (*worker)(void*) = nullptr;
  {
    std::unique_lock lock(dlg->m_operationsMutex);
    dlg->m_operationTurn.wait(lock, [dlg] { return !dlg->m_operationRunning; });
    worker = dlg->m_waitingOperations.front();
    dlg->m_waitingOperations.pop_front();
    // One that was still waiting when the dialog ended never begins: nobody would see it.
    if (dlg->Ended()) return 1;
    dlg->m_operationRunning = true;
  }
  worker(pParam);
  {
    std::lock_guard lock(dlg->m_operationsMutex);
    dlg->m_operationRunning = false;
  }
  // All of them: one that finds the dialog ended leaves without passing the turn on.
  dlg->m_operationTurn.notify_all();
  return 1;
}

void COrvandelDlg::OnBnClickedWriteConfiguration() { StartOperation(m_buttonWrite, &COrvandelDlg::WriteConfigurationWorker); }
void COrvandelDlg::OnBnClickedReadConfiguration() { StartOperation(m_buttonRead, &COrvandelDlg::ReadConfigurationWorker); }
void COrvandelDlg::OnBnClickedEraseConfiguration() { StartOperation(m_buttonErase, &COrvandelDlg::EraseConfigurationWorker); }

void COrvandelDlg::EnableOperationButtons(BOOL enable) {
  if (!enable) {
    for (CButton* button : {&m_buttonWrite, &m_buttonRead, &m_buttonErase}) button->EnableWindow(FALSE);
    return;
  }
  // Decided on the dialog's thread, button by button, where the clicks are handled: a click on a
  // button enabled just now queues its operation, and the rest stay off for it.
  auto enableWhileNoneWaits = [this] {
    for (CButton* button : {&m_buttonWrite, &m_buttonRead, &m_buttonErase}) {
      {
        std::lock_guard lock(m_operationsMutex);
        if (!m_waitingOperations.empty()) return;
      }
      button->EnableWindow(TRUE);
    }
  };
  CallOnDialogThread(enableWhileNoneWaits);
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
