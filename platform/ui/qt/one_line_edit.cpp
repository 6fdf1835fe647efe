#include "platform/ui/qt/one_line_edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

namespace vxui::detail {

namespace {

QString FirstLine(const QString& text) {
  const auto lineBreak = std::find_if(text.begin(), text.end(), [](QChar c) { return c == u'\r' || c == u'\n'; });
  return text.left(lineBreak - text.begin());
}

bool AllDigits(const QString& text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Leaves out the Unicode format characters (category Cf: ZWNJ, the bidi marks, ...), which take no
// room: in a field that shows them as nothing, they would make it read other than it is written.
QString WithoutFormatCharacters(const QString& text) {
  QString kept;
  kept.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
    const char32_t character = units == 2 ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
    if (QChar::category(character) != QChar::Other_Format) kept += QStringView(text).mid(i, units);
    i += units - 1;
  }
  return kept;
}

// Whether Qt's line edit types the key's text, as QInputControl::isAcceptableInput decides in Qt 6.4
// (src/gui/text/qinputcontrol.cpp): a format character even with Ctrl; otherwise, unless Ctrl or
// Ctrl+Shift is held, a printable or private-use character or one beyond U+FFFF.
bool QtTypes(const QKeyEvent* event) {
  const QString text = event->text();
  if (text.isEmpty()) return false;
  const QChar first = text.front();
  if (first.category() == QChar::Other_Format) return true;
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) return false;
  return first.isPrint() || first.category() == QChar::Other_PrivateUse ||
         (first.isHighSurrogate() && text.size() > 1 && text[1].isLowSurrogate());
}

// The X11 selection for Ctrl+Shift+Insert (a paste key only where Qt's X11 key bindings hold), the
// clipboard for the other paste keys, as Qt's line edit chooses.
QClipboard::Mode PasteSource(const QKeyEvent* event) {
  const bool selection =
      event->key() == Qt::Key_Insert && event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
  return selection ? QClipboard::Selection : QClipboard::Clipboard;
}

}  // namespace

OneLineEdit::OneLineEdit(const QString& text, bool digitsOnly, QWidget* parent)
    : QLineEdit(text, parent), m_digitsOnly(digitsOnly) {}

void OneLineEdit::keyPressEvent(QKeyEvent* event) {
  if (!isReadOnly() && event->matches(QKeySequence::Paste)) {
    Paste(PasteSource(event));
    event->accept();
    return;
  }
  if (m_digitsOnly && !AllDigits(event->text())) {
    // The key goes to Qt without its text: Qt still takes it as the editing key or shortcut it may
    // be (Backspace, Ctrl+Z, ...), but finds nothing to type. A key whose text Qt would have typed
    // is taken all the same, as a typed digit is; any other key goes on to the dialog as before.
    QKeyEvent textless(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                       event->nativeVirtualKey(), event->nativeModifiers(), QString(), event->isAutoRepeat(),
                       event->count(), event->device());
    textless.setTimestamp(event->timestamp());
    QLineEdit::keyPressEvent(&textless);
    event->setAccepted(textless.isAccepted() || QtTypes(event));
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void OneLineEdit::mouseReleaseEvent(QMouseEvent* event) {
  const bool pastes = event->button() == Qt::MiddleButton && !isReadOnly() &&
                      QGuiApplication::clipboard()->supportsSelection();
  if (!pastes) {
    QLineEdit::mouseReleaseEvent(event);
    return;
  }
  // Qt's middle click pastes the X11 selection whole: Qt gets the release as one of no button, for
  // the rest of what it does with a release, and the paste is made here, as Qt makes it.
  QMouseEvent released(event->type(), event->position(), event->scenePosition(), event->globalPosition(),
                       Qt::NoButton, event->buttons(), event->modifiers(), event->pointingDevice());
  released.setTimestamp(event->timestamp());
  QLineEdit::mouseReleaseEvent(&released);
  deselect();
  Paste(QClipboard::Selection);
}

void OneLineEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  for (QAction* action : menu->actions()) {
    // Qt connects its Paste item by name to the slot paste(), which puts the clipboard in whole
    // (Qt 6.4, QLineEdit::createStandardContextMenu): the item, as Qt made and translated it, is
    // connected to this field's paste instead.
    if (QObject::disconnect(action, SIGNAL(triggered()), this, SLOT(paste())))
      connect(action, &QAction::triggered, this, [this] { Paste(QClipboard::Clipboard); });
    // The standard menu's one submenu inserts Unicode control characters (offered with
    // right-to-left input), all of them format characters: none of them goes into the digits.
    if (m_digitsOnly && action->menu()) action->setVisible(false);
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void OneLineEdit::dropEvent(QDropEvent* event) {
  const QString dropped = event->mimeData()->text();
  if (dropped.isNull()) {  // no text: Qt refuses it
    QLineEdit::dropEvent(event);
    return;
  }
  // Qt's drop puts the text in whole: Qt gets a copy of the drop that carries what the field
  // admits, and its outcome is handed back, as Qt's own window hands a drop on to a widget
  // (QWidgetWindow::handleDropEvent).
  QMimeData admitted;
  admitted.setText(Admitted(dropped));
  QDropEvent copy(event->position(), event->possibleActions(), &admitted, event->buttons(), event->modifiers(),
                  event->type());
  copy.setDropAction(event->dropAction());
  copy.setAccepted(event->isAccepted());
  QLineEdit::dropEvent(&copy);
  event->setDropAction(copy.dropAction());
  event->setAccepted(copy.isAccepted());
}

void OneLineEdit::inputMethodEvent(QInputMethodEvent* event) {
  const QString commit = FirstLine(event->commitString());
  const bool refused = m_digitsOnly && !AllDigits(commit);
  if (!refused && commit == event->commitString()) {
    QLineEdit::inputMethodEvent(event);
    return;
  }
  // A refused commit replaces nothing and commits nothing; its composition is still shown. Where
  // its selection lay it would only lie after the commit.
  QList<QInputMethodEvent::Attribute> attributes = event->attributes();
  if (refused)
    attributes.removeIf([](const QInputMethodEvent::Attribute& a) { return a.type == QInputMethodEvent::Selection; });
  QInputMethodEvent admitted(event->preeditString(), attributes);
  if (!refused) admitted.setCommitString(commit, event->replacementStart(), event->replacementLength());
  QLineEdit::inputMethodEvent(&admitted);
  event->setAccepted(admitted.isAccepted());
}

QString OneLineEdit::Admitted(const QString& text) const {
  const QString line = FirstLine(text);
  return m_digitsOnly ? WithoutFormatCharacters(line) : line;
}

// The first line of the clipboard or the selection, put in place of the selection as one undo step
// of its own, as Qt's paste puts in a single line: nothing when there is nothing to put in and
// nothing to replace.
void OneLineEdit::Paste(QClipboard::Mode mode) {
  const QString line = Admitted(QGuiApplication::clipboard()->text(mode));
  if (line.isEmpty() && !hasSelectedText()) return;
  if (!hasSelectedText()) EndUndoStep();  // taking out a selection begins a step by itself
  insert(line);
  EndUndoStep();
}

// Ends the undo step under way: what comes next is undone apart from it. Qt's line edit does this
// with its private QWidgetLineControl::separate(), which its public calls make when the insertion
// point moves and when an empty field is cleared (Qt 6.4, qwidgetlinecontrol.cpp: moveCursor,
// clear). So the insertion point steps aside and back, or the empty field is cleared: the text
// stays as it is, and there is no selection to lose.
void OneLineEdit::EndUndoStep() {
  if (text().isEmpty()) {
    clear();
    return;
  }
  const int at = cursorPosition();
  setCursorPosition(at > 0 ? at - 1 : at + 1);
  setCursorPosition(at);
}

}  // namespace vxui::detail
