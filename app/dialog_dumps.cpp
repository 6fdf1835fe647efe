// The field dump and the hex dump of a record.
// Not built yet: these are placeholders that do nothing until the dumps' own work replaces this file.
#include "app/orvandel_dlg.h"

void COrvandelDlg::LogConfiguration(const VX_CHIP_CONFIGURATION*, BOOL) {}
void COrvandelDlg::LogHexDump(const VX_CHIP_CONFIGURATION*) {}
