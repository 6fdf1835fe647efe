// The template IDD_MAIN_DIALOG: the main dialog's caption, size, styles and its 63 controls.
#pragma once

#include "platform/ui/dialog_template.h"

const vxui::DialogTemplate& MainDialogTemplate();
