/*
 * Moves keyboard focus between a dialog's controls by template row. Rows are split into groups at
 * each WS_GROUP style, and the radio buttons of a group are joined so one click clears the rest.
 * Tab goes to the next reachable tab stop and enters a radio group at its checked button; arrow
 * keys cycle within a group. While a focused control is disabled, the focus stays on the dialog
 * itself and m_kept remembers the control, so BeforeDisable and AfterEnable must wrap each enable
 * change for it to get the focus back.
 */
#include "platform/ui/qt/dialog_navigation.h"

#include <QAbstractButton>
#include <algorithm>

#include "platform/ui/qt/control_widgets.h"

namespace vxui::detail {

// Row 0 always opens group 0, and each later WS_GROUP row opens the next: styles none, GROUP,
// none, GROUP give groups 0, 1, 1, 2. Each group's radios are joined as the next group opens, and
// the last group's after the loop.
DialogNavigation::DialogNavigation(const DialogTemplate& dialogTemplate, QWidget* dialog, std::vector<QWidget*> controls)
    : m_template(dialogTemplate), m_dialog(dialog), m_controls(std::move(controls)) {
  int group = 0;
  std::vector<QWidget*> radios;
  for (int row = 0; row < Count(); ++row) {
    if (row > 0 && (Style(row) & WS_GROUP)) {
      JoinRadioGroup(radios);
      radios.clear();
      ++group;
    }
    m_groupOf.push_back(group);
    if (IsRadio(row)) radios.push_back(Control(row));
  }
  JoinRadioGroup(radios);
}

void DialogNavigation::FocusFirstTabStop() {
  for (int row = 0; row < Count(); ++row) {
    if ((Style(row) & WS_TABSTOP) && Reachable(row)) {
      Control(row)->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

QWidget* DialogNavigation::FocusedControl() const {
  // m_kept counts only while the dialog widget itself holds the focus; once focus moves on, the
  // toolkit's focus widget is reported.
  if (FocusKeptByDisabledControl()) return m_kept;
  const int row = RowOf(m_dialog->focusWidget());
  return row < 0 ? nullptr : Control(row);
}

bool DialogNavigation::FocusKeptByDisabledControl() const { return m_kept && m_dialog->focusWidget() == m_dialog; }

void DialogNavigation::BeforeDisable(QWidget* control) {
  if (!control->isEnabled()) return;
  const QWidget* focus = m_dialog->focusWidget();
  // Only a control that holds the focus, itself or through a child, needs it kept.
  if (!focus || (focus != control && !control->isAncestorOf(focus))) return;
  // The toolkit would hand the focus on to the next control as it disables this one.
  m_kept = control;
  m_dialog->setFocus(Qt::OtherFocusReason);
}

void DialogNavigation::AfterEnable(QWidget* control) {
  if (m_kept != control || !control->isEnabled()) return;  // disabled again while it was being enabled
  if (FocusKeptByDisabledControl()) control->setFocus(Qt::OtherFocusReason);
  m_kept = nullptr;
}

bool DialogNavigation::MoveTab(bool forward) {
  const int from = RowOf(FocusedControl());
  for (int step = 1; step <= Count(); ++step) {
    // With no focused row, forward starts at row 0 and backward at the last row; otherwise steps
    // wrap around from the focused row, and coming back to it ends the walk.
    const int row = from < 0 ? (forward ? step - 1 : Count() - step) : Wrap(from + (forward ? step : -step));
    if (row == from) break;
    if (!(Style(row) & WS_TABSTOP) || !Reachable(row)) continue;
    if (IsRadio(row) && IsRadio(from) && GroupOf(row) == GroupOf(from)) continue;  // Tab leaves the group
    m_kept = nullptr;
    // GroupEntry lands on the group's checked, reachable radio, or else on the row found.
    Control(GroupEntry(row))->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return false;
}

bool DialogNavigation::MoveInRadioGroup(QWidget* control, bool forward) {
  const int from = RowOf(control);
  // RowOf may match an ancestor row; the arrows act only on the radio widget itself.
  if (!IsRadio(from) || Control(from) != control) return false;
  for (int step = 1; step < Count(); ++step) {
    const int row = Wrap(from + (forward ? step : -step));
    if (GroupOf(row) != GroupOf(from) || !IsRadio(row) || !Reachable(row)) continue;
    auto* radio = static_cast<QAbstractButton*>(Control(row));
    radio->setFocus(Qt::OtherFocusReason);
    if (!radio->isChecked()) radio->click();  // the choice changes as by the user's click, notification included
    return true;
  }
  return true;  // no other button to go to: the key does nothing
}

int DialogNavigation::RowOf(const QWidget* widget) const {
  // Walking up the parents maps a control's inner child to its row; the walk stops at the dialog,
  // giving -1.
  for (const QWidget* w = widget; w && w != m_dialog; w = w->parentWidget()) {
    const auto it = std::find(m_controls.begin(), m_controls.end(), w);
    if (it != m_controls.end()) return static_cast<int>(it - m_controls.begin());
  }
  return -1;
}

bool DialogNavigation::IsRadio(int row) const {
  return row >= 0 && m_template.controls[static_cast<std::size_t>(row)].kind == ControlKind::RadioButton;
}

bool DialogNavigation::Reachable(int row) const { return !Control(row)->isHidden() && Control(row)->isEnabled(); }

int DialogNavigation::GroupEntry(int row) const {
  if (!IsRadio(row)) return row;
  for (int other = 0; other < Count(); ++other) {
    if (GroupOf(other) == GroupOf(row) && IsRadio(other) && Reachable(other) &&
        static_cast<QAbstractButton*>(Control(other))->isChecked())
      return other;
  }
  return row;
}

}  // namespace vxui::detail
