// The style of a dialog's controls (internal to platform/ui): the platform's style, with the
// template's spacing beside check boxes and radio buttons and its plain group box frames, drawing
// every frame, panel and indicator on whole device pixels at any scale of the screen.
#pragma once

class QStyle;

namespace vxui::detail {

// The one style of every dialog's controls; it outlives them all.
QStyle* TemplateStyle();

}  // namespace vxui::detail
