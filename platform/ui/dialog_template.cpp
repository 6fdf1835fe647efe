#include "platform/ui/dialog_template.h"

#include <cstdint>

namespace vxui {

namespace {
// value * numerator / denominator, rounded half away from zero, as MulDiv does.
LONG MulDiv(int value, int numerator, int denominator) {
  const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
  const std::int64_t half = denominator / 2;
  return static_cast<LONG>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}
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
  return RECT{MulDiv(x, scale.baseX, 4), MulDiv(y, scale.baseY, 8), MulDiv(x + cx, scale.baseX, 4),
              MulDiv(y + cy, scale.baseY, 8)};
}

RECT ControlRect(const DialogUnitScale& scale, const DialogControl& control) {
  const short cy = control.kind == ControlKind::DropDownList ? kDropDownFieldHeight : control.cy;
  return MapDialogUnits(scale, control.x, control.y, control.cx, cy);
}

}  // namespace vxui
