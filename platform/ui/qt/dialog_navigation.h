// The keyboard focus of a dialog, kept as a dialog manager keeps it (internal to platform/ui): the
// tab order and the radio groups of the template, and the control that keeps the focus while it is
// disabled. Runs on the user-interface thread only.
#pragma once

#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/ui/dialog_template.h"

namespace vxui::detail {

class DialogNavigation {
 public:
  // `controls`: one widget per row of `dialogTemplate`, children of `dialog`. Joins the radio
  // buttons of each group: a group runs from one control with WS_GROUP to the next.
  DialogNavigation(const DialogTemplate& dialogTemplate, QWidget* dialog, std::vector<QWidget*> controls);

  // Gives the focus to the first visible and enabled tab stop.
  void FocusFirstTabStop();
  // The control that has the dialog's keyboard focus, a disabled one that keeps it included; null
  // when none has it.
  QWidget* FocusedControl() const;
  // True while a disabled control keeps the focus: the keys then reach the dialog itself.
  bool FocusKeptByDisabledControl() const;

  // Around the disabling and enabling of a control. A focused control that is disabled keeps the
  // focus: the dialog takes the toolkit's focus in its place, so that no other control gets it.
  // Enabled again, the control has the toolkit's focus back, unless the user moved it meanwhile.
  void BeforeDisable(QWidget* control);
  void AfterEnable(QWidget* control);

  // Tab (forward) and Shift+Tab: the focus goes to the next visible and enabled tab stop in
  // template order from the focused control, wrapping. A radio group is one stop, entered at its
  // checked button. False when there is nowhere to go.
  bool MoveTab(bool forward);
  // An arrow key on a radio button: the focus goes to the next (previous) visible and enabled button
  // of its group, wrapping, and a button that was not checked is clicked, as by the user. False when
  // `control` is not a radio button.
  bool MoveInRadioGroup(QWidget* control, bool forward);

 private:
  int RowOf(const QWidget* widget) const;  // the row of the control that is or holds `widget`; -1 when none
  int Count() const { return static_cast<int>(m_controls.size()); }
  int Wrap(int row) const { return (row % Count() + Count()) % Count(); }
  QWidget* Control(int row) const { return m_controls[static_cast<std::size_t>(row)]; }
  DWORD Style(int row) const { return m_template.controls[static_cast<std::size_t>(row)].style; }
  int GroupOf(int row) const { return m_groupOf[static_cast<std::size_t>(row)]; }
  bool IsRadio(int row) const;
  bool Reachable(int row) const;
  int GroupEntry(int row) const;  // the checked, reachable radio button of the row's group; else `row`

  const DialogTemplate& m_template;
  QWidget* m_dialog;
  std::vector<QWidget*> m_controls;  // one per template row, owned by m_dialog
  std::vector<int> m_groupOf;        // per row: the number of its group
  QPointer<QWidget> m_kept;          // the disabled control that keeps the focus, while the dialog holds it
};

}  // namespace vxui::detail
