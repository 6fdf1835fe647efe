// Device contexts over Qt painters (internal to platform/ui).
#pragma once

#include <QIcon>
#include <QPainter>

#include "platform/ui/gdi.h"

struct HDC__ {
  QPainter* painter;
};

namespace vxui::detail {

// Makes `painter` the device context of `hwnd`'s WM_PAINT for the scope's length.
class PaintScope {
 public:
  PaintScope(HWND hwnd, QPainter* painter);
  ~PaintScope();
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;

 private:
  HWND m_hwnd;
  HDC__ m_dc;
  HDC__* m_previous;
};

// All images of the icon; an empty icon for null.
QIcon ToQIcon(HICON icon);

}  // namespace vxui::detail
