// The field dump and the hex dump of a record, written by configuration_dump.cpp.
#include "app/configuration_dump.h"
#include "app/orvandel_dlg.h"

void COrvandelDlg::LogConfiguration(const VX_CHIP_CONFIGURATION* pConfig, BOOL bAfterRead) {
  LogConfigurationFields(*pConfig, bAfterRead);
}

void COrvandelDlg::LogHexDump(const VX_CHIP_CONFIGURATION* pConfig) { LogConfigurationHex(*pConfig); }
