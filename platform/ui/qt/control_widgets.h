// The Qt widget behind each kind of control, and the message procedure that works it (internal
// to platform/ui). Procedures run on the user-interface thread only.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/dialog_template.h"
#include "platform/ui/window.h"

namespace vxui::detail {

QString ToQString(const WCHAR* text);
std::u16string ToUtf16(const QString& text);

// A widget for the template row, a child of `parent`, with its text and styles.
QWidget* CreateControlWidget(const DialogControl& control, QWidget* parent);
// Makes the radio buttons a group: a click checks one and clears the others.
void JoinRadioGroup(const std::vector<QWidget*>& radios);

// The text a control shows (a list: its longest entry; none: empty) and the rectangle that the
// control's style leaves for it, in the control's coordinates.
struct TextRoom {
  QString text;
  QRect room;
};
TextRoom TextRoomOf(const QWidget* widget);

// Messages every window answers: text, enable, show, focus.
LRESULT WindowProcFor(QWidget* widget, UINT message, WPARAM wparam, LPARAM lparam);
// The control's own messages, then the common ones.
LRESULT ControlProc(QWidget* widget, ControlKind kind, UINT message, WPARAM wparam, LPARAM lparam);

// The window of a widget made by the framework; null for others.
HWND WidgetWindow(const QWidget* widget);
void SetWidgetWindow(QWidget* widget, HWND hwnd);

}  // namespace vxui::detail
