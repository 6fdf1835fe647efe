#include "platform/ui/qt/template_style.h"

#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vxui::detail {

namespace {

bool Whole(qreal value) { return std::abs(value - std::round(value)) < 1e-9; }

// Where a primitive is drawn on whole device pixels: the painter's world transform for it, and its
// rectangle in that transform's units.
struct Placement {
  QTransform world;
  QRect rect;
};

// Qt paints a widget through its offset in the window and then the screen's scale (the painter's
// redirection and high-dpi transforms, QPainterPrivate::updateMatrix), and clips it to the device
// pixels between its edges scaled and rounded (QWidgetPrivate::setSystemClip, where QTransform::map
// rounds each corner of the region, qt_mapFillRect). At a scale between whole ones (125 %, 150 %,
// 175 %) a control's edges fall inside device pixels, and a style's frame line one logical pixel
// wide, rasterised on the pixels whose centres it covers (QRasterizer), can land on the pixel
// before the first one the control owns, which the clip takes away, or on one that a child inset
// by a logical pixel (a scroll area's viewport) paints over. So a primitive is drawn on the device
// pixels its rectangle covers, rounded as the clip rounds, at a whole number of device pixels to
// its unit: the style's lines then fall on the outermost of them, as they do at a whole scale.
// None when the painter puts whole units on whole pixels already, or turns or shears.
std::optional<Placement> OnWholeDevicePixels(const QPainter& painter, const QRect& rect) {
  const QTransform device = painter.deviceTransform();
  if (device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0) return std::nullopt;
  if (Whole(device.m11()) && Whole(device.m22()) && Whole(device.dx()) && Whole(device.dy())) return std::nullopt;
  const QPoint from = device.map(QPointF(rect.topLeft())).toPoint();
  const QPoint to = device.map(QPointF(rect.x() + rect.width(), rect.y() + rect.height())).toPoint();
  // Above twice the scale, a size that is no whole number of units leaves its last pixels out.
  const int unit = std::max(1, static_cast<int>(std::floor(std::min(device.m11(), device.m22()) + 1e-9)));
  // The painter composes the world transform with its own inexactly (1/1.5 has no binary form), and
  // a whole pixel that came out a hair short would go to the pixel before it (QCosmeticStroker
  // floors): the units start a 256th of a pixel into theirs, below the rasterisers' 64th.
  constexpr qreal kIntoPixel = 1.0 / 256;
  const QTransform wanted =
      QTransform::fromScale(unit, unit) * QTransform::fromTranslate(from.x() + kIntoPixel, from.y() + kIntoPixel);
  const QTransform afterWorld = painter.worldTransform().inverted() * device;
  return Placement{wanted * afterWorld.inverted(), QRect(0, 0, (to.x() - from.x()) / unit, (to.y() - from.y()) / unit)};
}

// The frames and the panels framed along their rectangle's edges (QStyle lists them first); not
// the indicators, whose marks have sizes of their own in logical pixels (an arrow's, say).
bool DrawsFrame(QStyle::PrimitiveElement element) { return element <= QStyle::PE_PanelLineEdit; }

// The template's group box frame: a plain line of the Mid colour, one unit wide, along the
// rectangle's edges. (The styles' own group boxes put the title above a tinted panel, whose top
// edge then runs into the controls that the template places below the text.)
void DrawGroupBoxFrame(const QStyleOption& option, QPainter* painter) {
  const QRect r = option.rect;
  const QColor line = option.palette.color(QPalette::Mid);
  painter->fillRect(QRect(r.left(), r.top(), r.width(), 1), line);
  painter->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
  painter->fillRect(QRect(r.left(), r.top(), 1, r.height()), line);
  painter->fillRect(QRect(r.right(), r.top(), 1, r.height()), line);
}

class TemplateControlStyle final : public QProxyStyle {
 public:
  // The template's check boxes and radio buttons put their text half an average character after
  // the indicator. (The styles' wider spacing would leave the template's short boxes, such as
  // "CH1", too little room.)
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    if ((metric == PM_CheckBoxLabelSpacing || metric == PM_RadioButtonLabelSpacing) && widget)
      return widget->fontMetrics().averageCharWidth() / 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }

  // Frames, panels and indicators, the base style's and the group box frame, on whole device pixels.
  // The controls' own painting and the base style's elements reach them through here.
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    const std::optional<Placement> placement =
        option && DrawsFrame(element) ? OnWholeDevicePixels(*painter, option->rect) : std::nullopt;
    if (placement && DrawPlaced(element, *option, *placement, painter, widget)) return;
    DrawInPlace(element, option, painter, widget);
  }

 private:
  void DrawInPlace(PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
    if (element == PE_FrameGroupBox && option) {
      DrawGroupBoxFrame(*option, painter);
    } else {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
  }

  // False for a kind of option it cannot copy; the primitive is then drawn where it stands.
  bool DrawPlaced(PrimitiveElement element, const QStyleOption& option, const Placement& placement, QPainter* painter,
                  const QWidget* widget) const {
    switch (option.type) {
      case QStyleOption::SO_Frame:
        return DrawPlacedAs<QStyleOptionFrame>(element, option, placement, painter, widget);
      case QStyleOption::SO_Button:
        return DrawPlacedAs<QStyleOptionButton>(element, option, placement, painter, widget);
      case QStyleOption::SO_FocusRect:
        return DrawPlacedAs<QStyleOptionFocusRect>(element, option, placement, painter, widget);
      case QStyleOption::SO_Default:
        return DrawPlacedAs<QStyleOption>(element, option, placement, painter, widget);
      default:
        return false;
    }
  }

  template <class Option>
  bool DrawPlacedAs(PrimitiveElement element, const QStyleOption& option, const Placement& placement,
                    QPainter* painter, const QWidget* widget) const {
    const auto* typed = qstyleoption_cast<const Option*>(&option);
    if (!typed) return false;
    Option placed = *typed;
    placed.rect = placement.rect;
    painter->save();
    painter->setWorldTransform(placement.world);
    DrawInPlace(element, &placed, painter, widget);
    painter->restore();
    return true;
  }
};

}  // namespace

QStyle* TemplateStyle() {
  static auto* style = new TemplateControlStyle;  // outlives every dialog
  return style;
}

}  // namespace vxui::detail
