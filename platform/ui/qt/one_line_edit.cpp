#include "platform/ui/qt/one_line_edit.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <algorithm>

namespace vxui::detail {

namespace {

// Whether the key types its text, as the edit takes keys: with Ctrl (and Shift) it is a shortcut.
bool Types(const QKeyEvent* event) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool shortcut = modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
  return !shortcut && !event->text().isEmpty() && event->text().front().isPrint();
}

bool AllDigits(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

OneLineEdit::OneLineEdit(const QString& text, bool digitsOnly, QWidget* parent)
    : QLineEdit(text, parent), m_digitsOnly(digitsOnly), m_known(text) {
  // Qt signals an edit before the change, so m_known still holds the text before it.
  connect(this, &QLineEdit::textEdited, this, [this] { KeepFirstLineOfWhatCameIn(); });
  connect(this, &QLineEdit::textChanged, this, [this](const QString& now) { m_known = now; });
}

void OneLineEdit::keyPressEvent(QKeyEvent* event) {
  if (m_digitsOnly && Types(event) && !AllDigits(event->text())) return;
  QLineEdit::keyPressEvent(event);
}

void OneLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  if (m_digitsOnly && !AllDigits(event->commitString())) {
    QInputMethodEvent nothing(event->preeditString(), event->attributes());  // commits none of it
    nothing.setCommitString(QString(), event->replacementStart(), event->replacementLength());
    QLineEdit::inputMethodEvent(&nothing);
    return;
  }
  QLineEdit::inputMethodEvent(event);
}

// What came in ends at the insertion point and starts no earlier than the end of what the text
// before and after have in common at their start, where no line break of the text before can lie.
void OneLineEdit::KeepFirstLineOfWhatCameIn() {
  const QString now = text();
  qsizetype common = 0;
  while (common < m_known.size() && common < now.size() && m_known[common] == now[common]) ++common;
  const qsizetype end = cursorPosition();
  qsizetype lineEnd = common;
  while (lineEnd < end && now[lineEnd] != u'\r' && now[lineEnd] != u'\n') ++lineEnd;
  if (lineEnd >= end) return;
  setText(now.left(lineEnd) + now.mid(end));  // empties the undo history: no line break stays in it
  setCursorPosition(static_cast<int>(lineEnd));
}

}  // namespace vxui::detail
