/*
 * Builds the Qt widgets that stand for dialog template controls and answers the window messages
 * sent to them, as the platform's controls would. CreateControlWidget makes a widget for each
 * control kind and applies the template's style bits; SetWidgetWindow and WidgetWindow tie the
 * widget to its HWND through a dynamic property. ControlProc handles the messages of one kind
 * (check state, list items, edit selection) and passes everything else to WindowProcFor, which
 * handles text, enabling, showing and focus for any widget. Text crosses over as UTF-16, with line
 * breaks turned into Qt's breaks on the way in and back into "\r\n" on the way out. TextRoomOf
 * reports each widget's text with the rectangle it must fit in, and JoinRadioGroup links radio
 * buttons so that a click clears the rest of the group.
 */
#include "platform/ui/qt/control_widgets.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "platform/ui/messages.h"
#include "platform/ui/qt/one_line_edit.h"
#include "platform/ui/qt/template_style.h"

namespace vxui::detail {

namespace {

// Name of the dynamic property that holds a widget's HWND, stored as an unsigned 64-bit number.
constexpr const char* kWindowProperty = "vx_hwnd";

// An automatic radio button: a click checks it and clears the others of its group. A program's
// BM_SETCHECK changes only the button it is sent to, so Qt's exclusive groups do not fit.
class AutoRadioButton final : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;
  // Every button of this button's group, itself included, filled by JoinRadioGroup; QPointer turns
  // null when a button is deleted, so a deleted member is skipped rather than touched.
  std::vector<QPointer<QAbstractButton>> group;

 protected:
  // Qt calls this on a click to choose the new state: the clicked radio always ends up checked,
  // even when it was already checked, and every other live member is unchecked.
  void nextCheckState() override {
    setChecked(true);
    for (auto& other : group)
      if (other && other != this) other->setChecked(false);
  }
};

// A group box as the template draws it: its text on the top line of a plain frame (the template
// style's group box frame).
class FrameGroupBox final : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

  // Where the title may stand: an average character in from either end of the top line, with half
  // a character of space either side, where the title breaks the line.
  QRect TitleRoom() const {
    const QFontMetrics metrics(font());
    // With an average width of 6 pixels the inset is 6 + 3 = 9, so a box 200 pixels wide gets a
    // title room starting at x 9, 182 pixels wide and one line high.
    const int inset = metrics.averageCharWidth() + metrics.averageCharWidth() / 2;
    return QRect(inset, 0, width() - 2 * inset, metrics.height());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    const QFontMetrics metrics(font());
    QStyleOptionFrame frame;
    frame.initFrom(this);
    // The frame starts half a line down, so its top edge runs through the middle of the title's
    // line.
    frame.rect.setTop(metrics.height() / 2);
    painter.drawPrimitive(QStyle::PE_FrameGroupBox, frame);
    if (title().isEmpty()) return;
    const int margin = metrics.averageCharWidth() / 2;
    // The gap starts half a character before the title room and is the title's width plus half a
    // character on each side; filling it with the window colour breaks the frame line behind the
    // title.
    const QRect gap(TitleRoom().left() - margin, 0, metrics.horizontalAdvance(title()) + 2 * margin, metrics.height());
    painter.fillRect(gap, palette().window());
    // A disabled box draws its title in the disabled text colour.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(gap, Qt::AlignCenter | Qt::TextSingleLine, title());
  }
};

// A drop-down list as the template draws it: its entry in a sunken field and a drop button of a
// scroll bar's width at the right end. (The styles' own lists keep a wider margin and arrow, which
// the template's narrow lists cannot spare.) The field shows its focus by highlighting the entry.
class DropDownList final : public QComboBox {
 public:
  using QComboBox::QComboBox;

  QRect ButtonRect() const {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // With a frame of 2 and a scroll bar extent of 16, a 120x24 list gets its button at x 102, y
    // 2, 16 wide and 20 high.
    return QRect(this->width() - frame - width, frame, width, height() - 2 * frame);
  }
  // Where the entry stands: inside the frame, with a pixel either side, up to the drop button.
  QRect EntryRoom() const {
    const int inset = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this) + 1;
    // With a frame of 2 the inset is 3; for the list above the entry room is x 3, y 3, 102 - 6 =
    // 96 wide and 18 high.
    return QRect(inset, inset, ButtonRect().left() - 2 * inset, height() - 2 * inset);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionFrame field;
    field.initFrom(this);
    field.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &field, this);
    // The sunken state makes the style draw a recessed field, as it would for an edit.
    field.state |= QStyle::State_Sunken;
    painter.drawPrimitive(QStyle::PE_PanelLineEdit, field);

    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = ButtonRect();
    // The button never shows focus itself; the highlighted entry shows it instead.
    button.state &= ~QStyle::State_HasFocus;
    // The button is drawn pressed while the popup list is open.
    button.state |= view()->isVisible() ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawPrimitive(QStyle::PE_PanelButtonCommand, button);
    // The arrow fills the middle half of the button: on a 16-pixel button it is inset 4 pixels on
    // each side.
    const int arrowInset = button.rect.width() / 4;
    button.rect.adjust(arrowInset, arrowInset, -arrowInset, -arrowInset);
    painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, button);

    QRect entry = EntryRoom();
    QPalette::ColorRole role = QPalette::Text;
    if (hasFocus()) {
      painter.fillRect(entry, field.palette.brush(QPalette::Highlight));
      role = QPalette::HighlightedText;
    }
    // The text starts one pixel in from each side of the entry room; TextRoomOf measures against
    // this same rectangle.
    style()->drawItemText(&painter, entry.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          field.palette, isEnabled(), currentText(), role);
  }
};

// Line breaks of the controls: "\r\n", "\r" and "\n" in, "\r\n" out.
QString BreaksIn(QString text) {
  // "\r\n" is replaced first so the pair makes one break: "a\r\nb" becomes "a\nb", while replacing
  // '\r' first would give "a\n\nb".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

QString PaneText(const QPlainTextEdit* edit) {
  // The raw text keeps Qt's paragraph and line separators, which are turned into "\r\n", the break
  // the edit controls report.
  QString text = edit->document()->toRawText();
  text.replace(QChar::ParagraphSeparator, QStringLiteral("\r\n"));
  text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
  return text;
}

// The text the control would report: a group box gives its title, a list its current entry, a
// top-level window its title, and any other widget an empty string.
QString WidgetText(const QWidget* widget) {
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* pane = qobject_cast<const QPlainTextEdit*>(widget)) return PaneText(pane);
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* box = qobject_cast<const QGroupBox*>(widget)) return box->title();
  if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
  return widget->isWindow() ? widget->windowTitle() : QString();
}

void SetWidgetText(QWidget* widget, const QString& text) {
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(text);
  } else if (auto* pane = qobject_cast<QPlainTextEdit*>(widget)) {
    // Only the multiline pane needs its breaks normalised; a widget of no listed kind that is not
    // a window keeps its text.
    pane->setPlainText(BreaksIn(text));
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(text);
  } else if (widget->isWindow()) {
    widget->setWindowTitle(text);
  }
}

// EM_SETSEL: start -1 puts the insertion point at the end; end -1 (or past the end) means the end.
void SetSelection(QWidget* widget, LONG start, LONG end) {
  if (auto* pane = qobject_cast<QPlainTextEdit*>(widget)) {
    QTextCursor cursor = pane->textCursor();
    // characterCount includes the document's final paragraph separator, so the last position is
    // one less; an empty pane gives 0.
    const int last = std::max(0, pane->document()->characterCount() - 1);
    if (start < 0) {
      cursor.movePosition(QTextCursor::End);
    } else {
      const int from = std::min<int>(start, last);
      // Both ends are clamped to the end of the text: with 10 characters, start 3 and end 50
      // select from 3 to 10, and end -1 does the same.
      const int to = end < 0 ? last : std::min<int>(end, last);
      cursor.setPosition(from);
      // The first position stays as the anchor, so the range between the two positions is
      // selected.
      cursor.setPosition(to, QTextCursor::KeepAnchor);
    }
    pane->setTextCursor(cursor);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    const int last = static_cast<int>(edit->text().size());
    if (start < 0) {
      edit->setCursorPosition(last);
    } else {
      const int from = std::min<int>(start, last);
      const int to = end < 0 ? last : std::min<int>(end, last);
      // setSelection takes a start and a length, so the end is turned into a count: start 2 and
      // end 5 give a length of 3.
      edit->setSelection(from, to - from);
    }
  }
}

// EM_REPLACESEL. An insertion that cannot be undone also empties the undo history, as nothing
// typed before it could be undone around it: the user's undo and redo never take out or put back
// what the program wrote.
void ReplaceSelection(QWidget* widget, const QString& text, bool canUndo) {
  if (auto* pane = qobject_cast<QPlainTextEdit*>(widget)) {
    QTextDocument* document = pane->document();
    if (!canUndo) document->setUndoRedoEnabled(false);  // empties the history
    QTextCursor cursor = pane->textCursor();
    cursor.insertText(BreaksIn(text));  // plain text: nothing in it is read as markup
    pane->setTextCursor(cursor);
    // Turned back on after the insertion, so later typing starts a fresh history; when canUndo is
    // set it was never turned off and the insertion joins the existing history.
    document->setUndoRedoEnabled(true);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    if (canUndo) {
      // insert replaces the selection through the line edit's own undo history.
      edit->insert(text);
      return;
    }
    // A selection is replaced from its start; with no selection the text goes in at the cursor, so
    // "abc" with the cursor at 1 and "X" gives "aXbc" with the cursor at 2.
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    QString whole = edit->text();
    whole.replace(start, static_cast<int>(edit->selectedText().size()), text);
    edit->setText(whole);  // empties the history
    edit->setCursorPosition(start + static_cast<int>(text.size()));
  }
}

// Only a multiline pane scrolls; other widgets ignore the request.
void ScrollLines(QWidget* widget, int chars, int lines) {
  if (auto* pane = qobject_cast<QPlainTextEdit*>(widget)) {
    QScrollBar* vertical = pane->verticalScrollBar();
    vertical->setValue(vertical->value() + lines);  // its steps are lines
    QScrollBar* horizontal = pane->horizontalScrollBar();
    // The horizontal bar is moved by `chars` average character widths of the pane's font.
    horizontal->setValue(horizontal->value() + chars * pane->fontMetrics().averageCharWidth());
  }
}

// Copies at most size - 1 UTF-16 units plus a terminating zero and returns the units copied:
// "hello" into a 4-unit buffer gives "hel" and 3. A null buffer or a zero size copies nothing and
// returns 0.
LRESULT CopyText(const QString& text, WPARAM size, LPARAM buffer) {
  auto* out = reinterpret_cast<WCHAR*>(buffer);
  if (!out || size == 0) return 0;
  const std::u16string units = ToUtf16(text);
  const std::size_t count = std::min<std::size_t>(units.size(), size - 1);
  std::copy_n(units.data(), count, out);
  out[count] = 0;
  return static_cast<LRESULT>(count);
}

// Answers combo box messages; for any other message it sets *handled to false, so that ControlProc
// passes the message on.
LRESULT ComboProc(QComboBox* combo, UINT message, WPARAM wparam, LPARAM lparam, bool* handled) {
  *handled = true;
  // The index passes through LONG so that a wparam of -1 arrives as -1 and fails the range checks
  // below.
  const int index = static_cast<int>(static_cast<LONG>(wparam));
  switch (message) {
    case CB_ADDSTRING:
      combo->addItem(ToQString(reinterpret_cast<const WCHAR*>(lparam)));
      // Items are appended, so the new item's index is the count less one.
      return combo->count() - 1;
    case CB_SETCURSEL:
      if (index < 0 || index >= combo->count()) {
        // An index out of range clears the selection as well as returning CB_ERR.
        combo->setCurrentIndex(-1);
        return CB_ERR;
      }
      combo->setCurrentIndex(index);
      return index;
    case CB_GETCURSEL:
      // With nothing selected currentIndex is -1, the same value as CB_ERR.
      return combo->currentIndex();
    case CB_GETCOUNT:
      return combo->count();
    case CB_GETLBTEXTLEN:
      if (index < 0 || index >= combo->count()) return CB_ERR;
      return static_cast<LRESULT>(ToUtf16(combo->itemText(index)).size());
    case CB_GETLBTEXT:
      if (index < 0 || index >= combo->count()) return CB_ERR;
      // CB_GETLBTEXT carries no buffer size; the caller's buffer holds the item's length + 1
      // units, so a bound far above any item lets CopyText copy the whole item and its zero.
      return CopyText(combo->itemText(index), static_cast<WPARAM>(-1) / 2, lparam);
    case CB_RESETCONTENT:
      combo->clear();
      return 0;
    default:
      *handled = false;
      return 0;
  }
}

}  // namespace

// A null pointer gives an empty QString; otherwise the text is read up to its terminating zero.
QString ToQString(const WCHAR* text) { return text ? QString::fromUtf16(text) : QString(); }
std::u16string ToUtf16(const QString& text) { return text.toStdU16String(); }

HWND WidgetWindow(const QWidget* widget) {
  // Reads back what SetWidgetWindow stored; a null widget or a widget without the property gives
  // null.
  return widget ? reinterpret_cast<HWND>(widget->property(kWindowProperty).toULongLong()) : nullptr;
}

void SetWidgetWindow(QWidget* widget, HWND hwnd) {
  // The handle goes through uintptr_t into a 64-bit number, which QVariant holds whatever the
  // pointer width.
  widget->setProperty(kWindowProperty, QVariant::fromValue(static_cast<qulonglong>(reinterpret_cast<std::uintptr_t>(hwnd))));
}

// Builds the widget for the control's kind as a child of parent, then applies the template style
// and the WS_DISABLED and WS_VISIBLE bits that every kind shares.
QWidget* CreateControlWidget(const DialogControl& control, QWidget* parent) {
  const QString text = ToQString(control.text);
  QWidget* widget = nullptr;
  switch (control.kind) {
    case ControlKind::StaticText: {
      auto* label = new QLabel(text, parent);
      // Plain text, so the template's text is never read as markup.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      widget = label;
      break;
    }
    case ControlKind::GroupBox: {
      auto* box = new FrameGroupBox(text, parent);
      box->setAttribute(Qt::WA_TransparentForMouseEvents);  // the controls inside take the clicks
      widget = box;
      break;
    }
    case ControlKind::RichEdit:
      // A rich edit with ES_MULTILINE becomes a scrolling pane; otherwise it becomes a
      // OneLineEdit, which is told whether ES_NUMBER is set.
      if (control.style & ES_MULTILINE) {
        auto* pane = new QPlainTextEdit(parent);
        // Tab moves the focus instead of being typed, as it does in a dialog.
        pane->setTabChangesFocus(true);
        // ES_AUTOHSCROLL keeps each line unwrapped; without it, lines wrap at the pane's width.
        pane->setLineWrapMode((control.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                                : QPlainTextEdit::WidgetWidth);
        pane->setVerticalScrollBarPolicy((control.style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded
                                                                       : Qt::ScrollBarAlwaysOff);
        pane->setReadOnly(control.style & ES_READONLY);
        pane->setTabStopDistance(pane->logicalDpiX() / 2.0);  // every half inch, as the platform's rich edit
        pane->setPlainText(BreaksIn(text));
        widget = pane;
      } else {
        auto* edit = new OneLineEdit(text, control.style & ES_NUMBER, parent);
        edit->setFrame(control.style & WS_BORDER);
        edit->setReadOnly(control.style & ES_READONLY);
        widget = edit;
      }
      break;
    case ControlKind::PushButton: {
      auto* button = new QPushButton(text, parent);
      button->setAutoDefault(false);  // no default push button: Enter clicks only a focused one
      button->setDefault(false);
      widget = button;
      break;
    }
    case ControlKind::CheckBox:
      widget = new QCheckBox(text, parent);
      break;
    case ControlKind::RadioButton: {
      auto* radio = new AutoRadioButton(text, parent);
      // Qt's own exclusivity is turned off; the group is linked later by JoinRadioGroup.
      radio->setAutoExclusive(false);
      widget = radio;
      break;
    }
    case ControlKind::DropDownList: {
      auto* combo = new DropDownList(parent);
      // The list cannot be edited: the user only picks from its items.
      combo->setEditable(false);
      widget = combo;
      break;
    }
  }
  // Every widget gets the template style, whose metrics the list and the group box use in their
  // own painting.
  widget->setStyle(TemplateStyle());
  if (control.style & WS_DISABLED) widget->setEnabled(false);
  // A widget hidden here by hand stays hidden when its parent is shown later.
  if (!(control.style & WS_VISIBLE)) widget->setVisible(false);
  return widget;
}

// Gives a widget's text and the rectangle it has to fit in, so the two can be compared; a widget
// of any other kind gives an empty result.
TextRoom TextRoomOf(const QWidget* widget) {
  QStyle* style = widget->style();
  if (auto* label = qobject_cast<const QLabel*>(widget)) return {label->text(), label->contentsRect()};
  if (auto* box = dynamic_cast<const FrameGroupBox*>(widget)) return {box->title(), box->TitleRoom()};
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The contents sub-element leaves out a check box's or radio button's indicator and a push
    // button's bevel.
    const QStyle::SubElement contents = qobject_cast<const QCheckBox*>(widget)      ? QStyle::SE_CheckBoxContents
                                        : qobject_cast<const QRadioButton*>(widget) ? QStyle::SE_RadioButtonContents
                                                                                    : QStyle::SE_PushButtonContents;
    return {button->text(), style->subElementRect(contents, &option, button)};
  }
  if (auto* list = dynamic_cast<const DropDownList*>(widget)) {
    const QFontMetrics metrics(list->font());
    QString longest;
    // The widest item, measured in the list's font, stands for all the items; on a tie the first
    // one is kept.
    for (int i = 0; i < list->count(); ++i)
      if (metrics.horizontalAdvance(list->itemText(i)) > metrics.horizontalAdvance(longest)) longest = list->itemText(i);
    return {longest, list->EntryRoom().adjusted(1, 0, -1, 0)};
  }
  return {};
}

// Gives every AutoRadioButton among radios a copy of the whole list; an entry that is not a button
// becomes a null pointer, which nextCheckState skips.
void JoinRadioGroup(const std::vector<QWidget*>& radios) {
  std::vector<QPointer<QAbstractButton>> group;
  for (QWidget* widget : radios) group.emplace_back(qobject_cast<QAbstractButton*>(widget));
  for (QWidget* widget : radios)
    if (auto* radio = dynamic_cast<AutoRadioButton*>(widget)) radio->group = group;
}

// The messages that every kind of widget answers; any other message returns 0 and changes nothing.
LRESULT WindowProcFor(QWidget* widget, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETTEXT:
      SetWidgetText(widget, ToQString(reinterpret_cast<const WCHAR*>(lparam)));
      // Returns TRUE whether or not the widget's kind took the text.
      return TRUE;
    case WM_GETTEXTLENGTH:
      // The length is counted in UTF-16 units, the units WM_GETTEXT copies, so a buffer of this
      // length + 1 holds the whole text.
      return static_cast<LRESULT>(ToUtf16(WidgetText(widget)).size());
    case WM_GETTEXT:
      return CopyText(WidgetText(widget), wparam, lparam);
    case WM_VX_GETTEXTSTRING:
      if (auto* out = reinterpret_cast<std::u16string*>(lparam)) *out = ToUtf16(WidgetText(widget));
      return TRUE;
    case WM_VX_ENABLE: {
      // Read before the change, so the return value tells whether the widget was disabled before.
      const bool wasDisabled = widget->testAttribute(Qt::WA_Disabled);
      widget->setEnabled(wparam != 0);
      return wasDisabled ? TRUE : FALSE;
    }
    case WM_VX_ISENABLED:
      return widget->testAttribute(Qt::WA_Disabled) ? FALSE : TRUE;
    case WM_VX_SHOW: {
      // Read before the change; isVisible is also false while any ancestor is hidden.
      const bool wasVisible = widget->isVisible();
      switch (static_cast<int>(wparam)) {
        case SW_HIDE:
          widget->hide();
          break;
        case SW_MINIMIZE:
          widget->showMinimized();
          break;
        case SW_RESTORE:
          widget->showNormal();
          break;
        // Any other command, SW_SHOWNORMAL and SW_SHOW among them, simply shows the widget.
        default:
          widget->show();
          break;
      }
      return wasVisible ? TRUE : FALSE;
    }
    case WM_VX_ISVISIBLE:
      return widget->isVisible() ? TRUE : FALSE;
    case WM_VX_SETFOCUS:
      widget->setFocus(Qt::OtherFocusReason);
      return 0;
    default:
      return 0;
  }
}

// Tries the control kind's own messages first; anything the kind does not answer reaches
// WindowProcFor, so text, enabling and showing work for every control.
LRESULT ControlProc(QWidget* widget, ControlKind kind, UINT message, WPARAM wparam, LPARAM lparam) {
  bool handled = false;
  LRESULT result = 0;
  switch (kind) {
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      if (message == BM_GETCHECK) return static_cast<QAbstractButton*>(widget)->isChecked() ? BST_CHECKED : BST_UNCHECKED;
      if (message == BM_SETCHECK) {
        // Only BST_CHECKED checks the button and any other value unchecks it; the message changes
        // this button alone, never the rest of its group.
        static_cast<QAbstractButton*>(widget)->setChecked(static_cast<LRESULT>(wparam) == BST_CHECKED);
        return 0;
      }
      break;
    case ControlKind::DropDownList:
      result = ComboProc(static_cast<QComboBox*>(widget), message, wparam, lparam, &handled);
      if (handled) return result;
      break;
    case ControlKind::RichEdit:
      switch (message) {
        case EM_SETSEL:
          SetSelection(widget, static_cast<LONG>(wparam), static_cast<LONG>(lparam));
          return 0;
        case EM_REPLACESEL:
          ReplaceSelection(widget, ToQString(reinterpret_cast<const WCHAR*>(lparam)), wparam != 0);
          return 0;
        case EM_LINESCROLL:
          ScrollLines(widget, static_cast<int>(static_cast<LONG>(wparam)), static_cast<int>(lparam));
          return TRUE;
        default:
          break;
      }
      break;
    case ControlKind::StaticText:
    case ControlKind::GroupBox:
    case ControlKind::PushButton:
      break;
  }
  return WindowProcFor(widget, message, wparam, lparam);
}

}  // namespace vxui::detail
