// The program's resources: its icons and dialog templates, found by number as the program's
// resource file would give them. The program registers them at start-up.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/gdi.h"
#include "platform/win32/types.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

// The program's own module (the only one there is).
HINSTANCE AfxGetInstanceHandle();

inline LPCWSTR MAKEINTRESOURCEW(int id) {
  return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

// The icon registered under the number MAKEINTRESOURCEW gives; null (ERROR_RESOURCE_NAME_NOT_FOUND)
// when there is none. Icons of the program are shared: they are never destroyed.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);

namespace vxui {

// One square image of an icon: size x size pixels, 0xAARRGGBB, rows from the top.
struct IconImage {
  int size;
  std::vector<std::uint32_t> argb;
};

// Registers the icon `id` with its images (replacing an earlier one of that number).
void RegisterIcon(int id, std::vector<IconImage> images);
// The images of a loaded icon, smallest first; empty for null.
const std::vector<IconImage>& IconImages(HICON icon);

// Registers the dialog template `id`; the template must outlive the program's dialogs.
void RegisterDialogTemplate(int id, const DialogTemplate* dialogTemplate);
// The template registered under `id`, or null.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace vxui
