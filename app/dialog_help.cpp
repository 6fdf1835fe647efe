// The Help button: the explanation of the form in the log pane.
// Not built yet: a placeholder that does nothing until the help's own work replaces this file.
#include "app/orvandel_dlg.h"

void COrvandelDlg::OnBnClickedHelp() {}
