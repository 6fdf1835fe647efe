/*
 * Registers the main dialog's template and the icon images under their numbers; call_once runs
 * this only once, even on concurrent calls.
 */
#include "app/program_resources.h"

#include <mutex>

#include "app/main_dialog_template.h"
#include "app/program_icon.h"
#include "app/resource.h"
#include "platform/ui/resources.h"

void RegisterProgramResources() {
  static std::once_flag once;
  std::call_once(once, [] {
    vxui::RegisterDialogTemplate(IDD_MAIN_DIALOG, &MainDialogTemplate());
    vxui::RegisterIcon(IDI_MAIN_ICON, ProgramIconImages());
  });
}
