// Rules between the form's controls and the serial number randomizer.
// Not built yet: these are placeholders that do nothing until the rules' own work replaces this file.
#include "app/orvandel_dlg.h"

void COrvandelDlg::OnBnClickedRandomize() {}
void COrvandelDlg::OnBnClickedBatteryCharging() {}
void COrvandelDlg::OnCbnSelchangeFifoMode() {}
void COrvandelDlg::OnCbnSelchangeChannelConfig() {}
void COrvandelDlg::OnBnClickedIgnoreSessionUnderrun() {}
