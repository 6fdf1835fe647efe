/*
 * Draws the program icon in code, with no image file. Each size is a square buffer of ARGB pixels,
 * row by row, and each pixel is coloured by testing its centre against a chip body spanning 20% to
 * 80% of the side, pins outside it, and two strokes that form a V on the body. Later tests
 * overwrite earlier ones, so the mark wins over body and edge. ProgramIconImages returns the sizes
 * in ascending order.
 */
#include "app/program_icon.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr std::uint32_t kClear = 0x00000000;
constexpr std::uint32_t kPin = 0xFFB8B8B8;
constexpr std::uint32_t kBody = 0xFF1F4E79;
constexpr std::uint32_t kEdge = 0xFF3A7BBF;
constexpr std::uint32_t kMark = 0xFFFFFFFF;

// Distance from (px, py) to the segment (ax, ay)-(bx, by).
double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax;
  const double dy = by - ay;
  // t projects the point onto the line and is clamped to the segment's ends; for point (1,1) and
  // segment (0,0)-(2,0), t = 0.5, nearest (1,0), distance 1.
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

vxui::IconImage Draw(int size) {
  // Every pixel starts with alpha 0, so whatever no shape covers stays transparent.
  vxui::IconImage image{size, std::vector<std::uint32_t>(static_cast<std::size_t>(size) * size, kClear)};
  const double s = size;
  const double bodyLow = s * 0.2;
  const double bodyHigh = s * 0.8;
  // Both widths are at least one pixel: at 16 px they are 1.14 and 1.33, at 64 px 4.57 and 5.33.
  const double pinWidth = std::max(1.0, s / 14.0);
  const double stroke = std::max(1.0, s / 12.0);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double cx = x + 0.5;
      const double cy = y + 0.5;
      std::uint32_t colour = kClear;
      const bool insideX = cx >= bodyLow && cx < bodyHigh;
      const bool insideY = cy >= bodyLow && cy < bodyHigh;
      // Four pins per side, centred on the body's quarters.
      auto onPin = [&](double along) {
        for (int i = 0; i < 4; ++i) {
          // At 16 px the body spans 3.2 to 12.8, giving centres 4.4, 6.8, 9.2 and 11.6; with
          // tolerance 0.82, pixel centres 4.5, 6.5, 9.5 and 11.5 qualify.
          const double centre = bodyLow + (bodyHigh - bodyLow) * (i + 0.5) / 4.0;
          if (std::abs(along - centre) < pinWidth / 2 + 0.25) return true;
        }
        return false;
      };
      // A pin lies inside the body's span on one axis, outside it on the other, and within 6% to
      // 94% of the side, so the corners get no pins.
      if ((insideX && !insideY && cy >= s * 0.06 && cy < s * 0.94 && onPin(cx)) ||
          (insideY && !insideX && cx >= s * 0.06 && cx < s * 0.94 && onPin(cy)))
        colour = kPin;
      if (insideX && insideY) {
        const bool edge = cx < bodyLow + 1 || cx >= bodyHigh - 1 || cy < bodyLow + 1 || cy >= bodyHigh - 1;
        colour = edge ? kEdge : kBody;
        // The "V": two strokes from the body's upper corners to the middle of its lower side.
        const double top = bodyLow + s * 0.12;
        const double bottom = bodyHigh - s * 0.12;
        const double left = bodyLow + s * 0.12;
        const double right = bodyHigh - s * 0.12;
        const double middle = s / 2;
        if (SegmentDistance(cx, cy, left, top, middle, bottom) < stroke / 2 + 0.2 ||
            SegmentDistance(cx, cy, right, top, middle, bottom) < stroke / 2 + 0.2)
          colour = kMark;
      }
      image.argb[static_cast<std::size_t>(y) * size + x] = colour;
    }
  }
  return image;
}

}  // namespace

std::vector<vxui::IconImage> ProgramIconImages() { return {Draw(16), Draw(32), Draw(48), Draw(64)}; }
