// The device check and the Read, Write and Erase operations with their workers. Workers are to be
// started with CDialog::StartWorker, so that the dialog waits for them before it is destroyed.
// Not built yet: these are placeholders that do nothing until the operations' own work replaces this file.
#include "app/orvandel_dlg.h"

BOOL COrvandelDlg::CheckSingleDevice() { return FALSE; }
BOOL COrvandelDlg::RecvData(VX_CHIP_CONFIGURATION*) { return FALSE; }
BOOL COrvandelDlg::SendData(VX_CHIP_CONFIGURATION*) { return FALSE; }

unsigned COrvandelDlg::ReadConfigurationWorker(void*) { return 1; }
unsigned COrvandelDlg::WriteConfigurationWorker(void*) { return 1; }
unsigned COrvandelDlg::EraseConfigurationWorker(void*) { return 1; }

void COrvandelDlg::OnBnClickedWriteConfiguration() {}
void COrvandelDlg::OnBnClickedReadConfiguration() {}
void COrvandelDlg::OnBnClickedEraseConfiguration() {}
