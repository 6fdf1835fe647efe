/*
 * Gives each window's WM_PAINT a device context over a Qt painter: a PaintScope records it in a
 * per-window map for BeginPaint to find, and nested scopes restore the outer one when they end.
 * Icon images are turned into Qt images for ToQIcon and DrawIcon.
 */
#include "platform/ui/qt/painting.h"

#include <QImage>
#include <map>

#include "platform/ui/resources.h"

namespace {
// Painting happens on the user-interface thread only.
std::map<HWND, HDC__*>& Paints() {
  static auto* paints = new std::map<HWND, HDC__*>;
  return *paints;
}

QImage ToQImage(const vxui::IconImage& image) {
  // Each row is size*4 bytes of 32-bit pixels; copy() gives the image its own pixels instead of
  // pointing into `image.argb`.
  return QImage(reinterpret_cast<const uchar*>(image.argb.data()), image.size, image.size, image.size * 4,
                QImage::Format_ARGB32)
      .copy();
}
}  // namespace

namespace vxui::detail {

PaintScope::PaintScope(HWND hwnd, QPainter* painter) : m_hwnd(hwnd), m_dc{painter} {
  // When no scope holds the window, operator[] inserts null, so the destructor erases the entry
  // instead of restoring one.
  auto& slot = Paints()[hwnd];
  m_previous = slot;
  slot = &m_dc;
}

PaintScope::~PaintScope() {
  if (m_previous) {
    Paints()[m_hwnd] = m_previous;
  } else {
    Paints().erase(m_hwnd);
  }
}

QIcon ToQIcon(HICON icon) {
  QIcon result;
  for (const auto& image : IconImages(icon)) result.addPixmap(QPixmap::fromImage(ToQImage(image)));
  return result;
}

}  // namespace vxui::detail

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  auto it = Paints().find(hwnd);
  // Outside any PaintScope there is no painter, and the caller gets a null DC.
  HDC dc = it == Paints().end() ? nullptr : it->second;
  if (paint) {
    *paint = PAINTSTRUCT{};
    paint->hdc = dc;
  }
  return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*) { return TRUE; }

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  const auto& images = vxui::IconImages(icon);
  if (!hdc || !hdc->painter || images.empty()) return FALSE;
  const int size = GetSystemMetrics(SM_CXICON);
  // With sizes 16, 32, 48: SM_CXICON 32 takes 32, 40 takes 48, 64 falls back to 48, scaled to fit.
  const vxui::IconImage* best = &images.back();  // the largest, unless one fits exactly or from above
  for (const auto& image : images) {
    if (image.size >= size) {
      best = &image;
      break;
    }
  }
  hdc->painter->drawImage(QRect(x, y, size, size), ToQImage(*best));
  return TRUE;
}
