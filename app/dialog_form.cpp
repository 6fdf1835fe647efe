// The form and the record: controls to a VX_CHIP_CONFIGURATION and back.
// Not built yet: these are placeholders that do nothing until the form's own work replaces this file.
#include "app/orvandel_dlg.h"

BOOL COrvandelDlg::SaveDataFromUI(VX_CHIP_CONFIGURATION*) { return FALSE; }

void COrvandelDlg::SaveDataToUI(const VX_CHIP_CONFIGURATION*) {}
