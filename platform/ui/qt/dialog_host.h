// The Qt side of a modal dialog (internal to platform/ui; the header itself holds no Qt).
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

namespace vxui::detail {

class DialogHost {
 public:
  // Creates the dialog's windows from the template, calls OnInitDialog, shows the dialog and runs
  // its modal loop; then ends the loop's run (modal_run.h) and destroys the windows.
  static INT_PTR RunModal(CDialog& dialog, const DialogTemplate& dialogTemplate);
};

// Called once the next dialog has been shown, inside its modal loop (test aid).
void SetShownHook(std::function<void(HWND dialog)> hook);
// The least time-out that the dialogs started from now on give their workers' window requests
// (test aid); 0, each request's own, unless set.
void SetMinimumRequestTimeOut(DWORD timeoutMs);
// Called with every notification a control raises, before its dialog handles it (test aid).
void SetCommandObserver(std::function<void(HWND dialog, WPARAM wparam, LPARAM lparam)> observer);
// The control that has the running dialog's keyboard focus, a disabled one that keeps it included;
// null when none (test aid).
HWND FocusedControl(HWND dialog);
// The running dialog's controls, one for each row of its template, in the template's order; empty
// for a window that is no running dialog (test aid).
std::vector<HWND> DialogControls(HWND dialog);

}  // namespace vxui::detail
