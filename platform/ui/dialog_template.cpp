#include "platform/ui/dialog_template.h"

#include <cmath>

namespace vxui {

namespace {
// value * base / units, rounded half away from zero, as MulDiv rounds.
LONG Scale(int value, double base, int units) { return static_cast<LONG>(std::lround(value * base / units)); }
}  // namespace

const WCHAR* ControlClassName(ControlKind kind) {
  switch (kind) {
    case ControlKind::StaticText:
      return u"Static";
    case ControlKind::RichEdit:
      return u"RichEdit20W";
    case ControlKind::DropDownList:
      return u"ComboBox";
    case ControlKind::GroupBox:
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      break;
  }
  return u"Button";
}

RECT MapDialogUnits(const DialogUnitScale& scale, int x, int y, int cx, int cy) {
  // Edge by edge, so that controls that meet in dialog units meet in pixels.
  return RECT{Scale(x, scale.baseX, 4), Scale(y, scale.baseY, 8), Scale(x + cx, scale.baseX, 4),
              Scale(y + cy, scale.baseY, 8)};
}

RECT ControlRect(const DialogUnitScale& scale, const DialogControl& control) {
  const short cy = control.kind == ControlKind::DropDownList ? kDropDownFieldHeight : control.cy;
  return MapDialogUnits(scale, control.x, control.y, control.cx, cy);
}

}  // namespace vxui
