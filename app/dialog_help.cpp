// The Help button: the explanation of the form in the log pane.
#include "app/help_text.h"
#include "app/log_lines.h"
#include "app/orvandel_dlg.h"

void COrvandelDlg::OnBnClickedHelp() {
  // The pane is emptied directly: the log file keeps every earlier line.
  m_editLogPane.SetWindowText(u"");
  for (const WCHAR* line : g_helpLines) UserLine(line);
}
