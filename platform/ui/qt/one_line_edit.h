// A one-line rich edit (internal to platform/ui). Text that comes in at once, a paste, a drop or an
// input method's commit, keeps its first line: the field takes it up to its first CR or LF before
// it goes in, so that the user can put no line break into it. A paste goes in as one undo step of
// its own, as Qt's paste of a single line does. Digits only (ES_NUMBER): typing and input-method
// commits put in ASCII digits alone, while a paste or a drop goes in whole, as the platform's edit
// takes it, less the characters that take no room (Unicode format characters), so that the field
// shows the very text that a Write converts. The program's own texts (WM_SETTEXT, EM_REPLACESEL)
// go in as they are. User-interface thread only.
#pragma once

#include <QClipboard>
#include <QLineEdit>
#include <QString>

class QContextMenuEvent;
class QDropEvent;
class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;

namespace vxui::detail {

class OneLineEdit final : public QLineEdit {
 public:
  OneLineEdit(const QString& text, bool digitsOnly, QWidget* parent);

 protected:
  // Qt's paste slot is not virtual: every way in to it is re-routed here, from its events.
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  // What of a paste or a drop goes in.
  QString Admitted(const QString& text) const;
  void Paste(QClipboard::Mode mode);
  void EndUndoStep();

  const bool m_digitsOnly;
};

}  // namespace vxui::detail
