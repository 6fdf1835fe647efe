/*
 * Drives Qt widgets as a user would, for dialog tests. Each widget is found through the HWND that
 * detail::WidgetWindow gives it, and the aids act on it with QTest clicks and key presses or with
 * Qt events built and sent directly. Most aids abort when the window has no widget or its widget
 * is of the wrong kind, so a misused aid ends the test instead of quietly doing nothing. The
 * serving functions pump Qt's event loop on the user-interface thread while worker threads wait on
 * it; Wake lets another thread make a ServeUntil test its condition again. Pictures are rendered
 * or grabbed into a QImage and copied pixel by pixel into Image.
 */
#include "platform/ui/testing/ui_testing.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextCursor>
#include <QThread>
#include <QWidget>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/dialog_host.h"
#include "platform/ui/send_message.h"

namespace vxui::testing {

namespace {

// A linear search over every widget of the application; null when none maps to `hwnd`.
QWidget* FindWidget(HWND hwnd) {
  for (QWidget* widget : QApplication::allWidgets())
    if (detail::WidgetWindow(widget) == hwnd) return widget;
  return nullptr;
}

QWidget* Require(HWND hwnd) {
  QWidget* widget = FindWidget(hwnd);
  if (!widget) std::abort();  // a test aid used on a window that has no widget is a broken test
  return widget;
}

// The keys of Key, in its order.
constexpr std::pair<Qt::Key, Qt::KeyboardModifiers> kStrokes[] = {
    {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier},
    {Qt::Key_Tab, Qt::NoModifier},    {Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Up, Qt::NoModifier},
    {Qt::Key_Down, Qt::NoModifier},   {Qt::Key_Left, Qt::NoModifier},   {Qt::Key_Right, Qt::NoModifier},
    {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Y, Qt::ControlModifier},
    {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
};
// Keeps kStrokes indexable by Key: a Key added without its stroke stops the build.
static_assert(std::size(kStrokes) == static_cast<std::size_t>(Key::CtrlShiftZ) + 1);

void KeyClick(QWidget* widget, Key key) {
  // For example Key::ShiftTab, index 4, gives Qt::Key_Backtab with Shift held.
  const auto [qtKey, modifier] = kStrokes[static_cast<std::size_t>(key)];
  QTest::keyClick(widget, qtKey, modifier);
}

// Runs its action when the widget it watches becomes enabled, then goes.
class EnableWatcher final : public QObject {
 public:
  // Parented to the widget, so it is destroyed with it if the widget goes before it is ever
  // enabled.
  EnableWatcher(QWidget* widget, std::function<void()> action) : QObject(widget), m_action(std::move(action)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // EnabledChange comes in both directions; only a change to enabled fires the action.
    if (event->type() == QEvent::EnabledChange && static_cast<QWidget*>(watched)->isEnabled()) {
      // The filter is removed, deletion is only scheduled, and the action is taken out by exchange
      // before it runs: the object stays valid during the action, and the action runs once even if
      // it processes events or enables the widget again.
      watched->removeEventFilter(this);
      deleteLater();
      std::exchange(m_action, nullptr)();
    }
    // Never consumes the event, so the widget still handles its own enable change.
    return false;
  }

 private:
  std::function<void()> m_action;
};

// Where the edit's insertion point stands, in its own coordinates: a click or a drop there keeps it.
QPoint InsertionPoint(QLineEdit* edit) { return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center(); }

// A right click at the insertion point, then a click on the Paste item of the menu it opens.
void PasteFromContextMenu(QLineEdit* edit) {
  // The menu is expected to be open once the event returns; the test aborts when no popup is
  // active.
  QContextMenuEvent event(QContextMenuEvent::Mouse, InsertionPoint(edit), edit->mapToGlobal(InsertionPoint(edit)));
  QApplication::sendEvent(edit, &event);
  // A QPointer, because the click on the item can close and destroy the menu; the final close only
  // runs if it still exists and shows.
  QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  if (!menu) std::abort();
  const QString paste = QCoreApplication::translate("QLineEdit", "&Paste");  // as Qt names the item
  const QList<QAction*> actions = menu->actions();
  // Matching by prefix lets text after the translated name, such as a shortcut, still match.
  const auto item = std::find_if(actions.begin(), actions.end(), [&](QAction* a) { return a->text().startsWith(paste); });
  if (item == actions.end()) std::abort();
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(*item).center());
  if (menu && menu->isVisible()) menu->close();
}

// A drag of `text` from elsewhere that enters the edit at its insertion point and is dropped there.
void Drop(QLineEdit* edit, const QString& text) {
  // The mime data lives on this frame; both events point at it and are sent synchronously, so it
  // outlives them.
  QMimeData data;
  data.setText(text);
  const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
  // An enter comes before the drop, as in a real drag, both at the insertion point so the text
  // lands there.
  QDragEnterEvent enter(InsertionPoint(edit), actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &enter);
  QDropEvent drop(InsertionPoint(edit), actions, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(edit, &drop);
}

Image ToImage(const QImage& image) {
  Image result;
  result.width = image.width();
  result.height = image.height();
  // The product is taken in size_t, so the reservation does not overflow int.
  result.argb.reserve(static_cast<std::size_t>(image.width()) * image.height());
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) result.argb.push_back(image.pixel(x, y));
  return result;
}

}  // namespace

void InitToolkit() {
  // An existing application object means the toolkit is already set up, which makes later calls do
  // nothing.
  if (QCoreApplication::instance()) return;
  // Only set when absent, so a platform chosen in the environment wins.
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // An empty value is treated as unset.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    std::filesystem::create_directories(runtime);  // private, as the toolkit expects it
    chmod(runtime, 0700);
  }
  // Static, because QApplication keeps referring to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "vx-tests";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);  // lives for the whole test process
}

void RunWhenShown(std::function<void(HWND)> body, AfterBody after) {
  detail::SetShownHook([body = std::move(body), after](HWND dialog) {
    body(dialog);
    // IsWindow skips the ending when `body` already ended the dialog, so DoModal returns body's
    // result rather than kNotEnded.
    if (after == AfterBody::EndDialog && IsWindow(dialog)) ::EndDialog(dialog, kNotEnded);
  });
}

void ProcessEvents() { QCoreApplication::processEvents(); }

// WaitForMoreEvents blocks until some event arrives, so `done` is only tested again after one;
// this is why a thread that changes the condition silently must call Wake.
void ServeUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Posts nothing: a posted functor would be handed over through Qt's own event-queue lock, which
// ThreadSanitizer cannot see inside the uninstrumented Qt.
void Wake() { QCoreApplication::instance()->thread()->eventDispatcher()->wakeUp(); }

void ServeUntilWorkersEnd(CDialog& dialog) {
  // The flag and `dialog` are captured by reference; the join below keeps them alive until the
  // waiter has finished.
  std::atomic<bool> ended{false};
  std::thread waiter([&] {
    dialog.WaitForWorkers();
    ended = true;
    // The flag is set before waking, so the loop that wakes sees true instead of blocking again.
    Wake();
  });
  ServeUntil([&] { return ended.load(); });
  waiter.join();
}

void Click(HWND control) {
  QWidget* widget = Require(control);
  QPoint where = widget->rect().center();
  // Check boxes and radio buttons are clicked on their indicator: half its width plus one from the
  // left, centred vertically; a 13-pixel indicator gives x = 7.
  if (qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QPushButton*>(widget))
    where = QPoint(widget->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 1, widget->height() / 2);
  QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, where);
}

void Press(HWND control, Key key) {
  QWidget* widget = Require(control);
  // Focus comes first so that the key reaches this control and not whatever had focus before.
  widget->setFocus(Qt::OtherFocusReason);
  KeyClick(widget, key);
}

void PressAtFocus(HWND dialog, Key key) {
  QWidget* window = Require(dialog);
  // Falls back to the dialog itself when nothing inside it has focus.
  KeyClick(window->focusWidget() ? window->focusWidget() : window, key);
}

void Type(HWND control, const std::u16string& text) {
  QWidget* widget = Require(control);
  widget->setFocus(Qt::OtherFocusReason);
  QTest::keyClicks(widget, QString::fromStdU16String(text));
}

void TypeKey(HWND control, const std::u16string& text, Modifiers modifiers) {
  static constexpr Qt::KeyboardModifiers kHeld[] = {Qt::NoModifier, Qt::ShiftModifier, Qt::ControlModifier,
                                                    Qt::ControlModifier | Qt::ShiftModifier};
  QWidget* widget = Require(control);
  widget->setFocus(Qt::OtherFocusReason);
  // Qt::Key_unknown with the text, so the widget sees only the characters, with the modifiers that
  // kHeld gives in the order of Modifiers.
  QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromStdU16String(text),
                      kHeld[static_cast<std::size_t>(modifiers)]);
}

void CommitInput(HWND control, const std::u16string& commit, int replacementStart, int replacementLength) {
  QWidget* widget = Require(control);
  widget->setFocus(Qt::OtherFocusReason);
  QInputMethodEvent event;
  // Start and length are counted from the insertion point, not from the start of the text.
  event.setCommitString(QString::fromStdU16String(commit), replacementStart, replacementLength);
  QApplication::sendEvent(widget, &event);
}

bool SupportsSelection() { return QGuiApplication::clipboard()->supportsSelection(); }

void Paste(HWND control, const std::u16string& text, PasteRoute route) {
  auto* edit = qobject_cast<QLineEdit*>(Require(control));
  if (!edit) std::abort();
  // Only the two X11 routes use the selection; each other route except Drop fills the clipboard.
  const bool selection = route == PasteRoute::CtrlShiftInsert || route == PasteRoute::MiddleClick;
  if (selection && !SupportsSelection()) std::abort();  // a route this platform does not have
  // A drop carries the text in its own mime data and leaves the clipboard unchanged.
  if (route != PasteRoute::Drop)
    QGuiApplication::clipboard()->setText(QString::fromStdU16String(text),
                                          selection ? QClipboard::Selection : QClipboard::Clipboard);
  edit->setFocus(Qt::OtherFocusReason);
  switch (route) {
    case PasteRoute::CtrlV:
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
      break;
    case PasteRoute::ShiftInsert:
      QTest::keyClick(edit, Qt::Key_Insert, Qt::ShiftModifier);
      break;
    case PasteRoute::CtrlShiftInsert:
      QTest::keyClick(edit, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
      break;
    case PasteRoute::ContextMenu:
      PasteFromContextMenu(edit);
      break;
    case PasteRoute::MiddleClick:
      QTest::mouseClick(edit, Qt::MiddleButton, Qt::NoModifier, InsertionPoint(edit));
      break;
    case PasteRoute::Drop:
      Drop(edit, QString::fromStdU16String(text));
      break;
  }
}

bool CanUndo(HWND edit) {
  auto* line = qobject_cast<QLineEdit*>(Require(edit));
  if (!line) std::abort();
  return line->isUndoAvailable();
}

bool CanRedo(HWND edit) {
  auto* line = qobject_cast<QLineEdit*>(Require(edit));
  if (!line) std::abort();
  return line->isRedoAvailable();
}

void Pick(HWND comboBox, int index) {
  auto* combo = qobject_cast<QComboBox*>(Require(comboBox));
  if (!combo) std::abort();
  // The popup is opened so the view has laid-out item rectangles to click on.
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  const QRect item = view->visualRect(view->model()->index(index, combo->modelColumn()));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  // The popup is hidden here when the click left it open.
  if (view->isVisible()) combo->hidePopup();
}

// close() delivers a close event to the dialog, as a click on its close box would.
void ClickCloseBox(HWND dialog) { Require(dialog)->close(); }

std::u16string WindowText(HWND hwnd) {
  std::u16string text;
  // The handler writes into this string through the pointer in lparam; SendMessageW returns only
  // after the handler ran, and an unknown window leaves the string empty.
  SendMessageW(hwnd, WM_VX_GETTEXTSTRING, 0, reinterpret_cast<LPARAM>(&text));
  return text;
}

HWND FocusedControl(HWND dialog) { return detail::FocusedControl(dialog); }

// Construction raises the minimum time-out for requests; destruction sets it back to 0.
LongRequestTimeOuts::LongRequestTimeOuts() { detail::SetMinimumRequestTimeOut(kLongRequestTimeOutMs); }
LongRequestTimeOuts::~LongRequestTimeOuts() { detail::SetMinimumRequestTimeOut(0); }

// The watcher deletes itself after firing, or goes with the widget as its child.
void WhenNextEnabled(HWND control, std::function<void()> action) { new EnableWatcher(Require(control), std::move(action)); }

int OffsetInLine(HWND edit, int position) {
  auto* pane = qobject_cast<QPlainTextEdit*>(Require(edit));
  if (!pane) std::abort();
  // The character's left edge minus that of its line's start, both from the same document; edges
  // at 42 and 10 give 32.
  QTextCursor cursor(pane->document());
  cursor.setPosition(position);
  const int x = pane->cursorRect(cursor).left();
  // StartOfLine is the start of the laid-out line, so on a wrapped line the offset counts from
  // where the wrap begins.
  cursor.movePosition(QTextCursor::StartOfLine);
  return x - pane->cursorRect(cursor).left();
}

RECT ControlRectangle(HWND control) {
  const QRect r = Require(control)->geometry();
  // RECT's right and bottom lie just outside, hence left + width, since QRect::right() is left +
  // width - 1.
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

std::vector<std::string> TextsThatDoNotFit(HWND dialog) {
  std::vector<std::string> clipped;
  for (QWidget* widget : Require(dialog)->findChildren<QWidget*>()) {
    // Widgets with no HWND of their own, such as internal parts of a control, are skipped.
    if (!detail::WidgetWindow(widget)) continue;
    const auto [text, room] = detail::TextRoomOf(widget);
    if (text.isEmpty()) continue;
    const QFontMetrics metrics(widget->font());
    const QSize needs(metrics.horizontalAdvance(text), metrics.height());
    // Text must fit in both directions: a 120x16 text in 118x20 room is reported as "needs 120x16
    // px, has 118x20 px".
    if (needs.width() <= room.width() && needs.height() <= room.height()) continue;
    clipped.push_back(text.toStdString() + ": needs " + std::to_string(needs.width()) + "x" +
                      std::to_string(needs.height()) + " px, has " + std::to_string(room.width()) + "x" +
                      std::to_string(room.height()) + " px");
  }
  return clipped;
}

std::vector<HWND> Controls(HWND dialog) { return detail::DialogControls(dialog); }

RECT TitleRectangle(HWND groupBox) {
  QWidget* widget = Require(groupBox);
  const auto [title, room] = detail::TextRoomOf(widget);
  // Only the title's own advance is kept from the room's width; the position of the group box
  // moves it into dialog coordinates.
  const QRect r = QRect(room.topLeft(), QSize(QFontMetrics(widget->font()).horizontalAdvance(title), room.height()))
                      .translated(widget->pos());
  return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

Image RenderDialogOnly(HWND dialog) {
  QWidget* widget = Require(dialog);
  QImage image(widget->size(), QImage::Format_ARGB32);
  // Transparent first, since no background is rendered: pixels the dialog leaves unpainted stay
  // 0x00000000.
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    widget->render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());  // no background, no children
  }
  return ToImage(image);
}

DevicePicture PictureInDevicePixels(HWND dialog) {
  const QPixmap picture = Require(dialog)->grab();
  // grab() returns device pixels, and its device pixel ratio is how many of them make one dialog
  // pixel.
  return DevicePicture{ToImage(picture.toImage()), picture.devicePixelRatio()};
}

bool SaveScreenshot(HWND dialog, const std::string& path) {
  return Require(dialog)->grab().save(QString::fromStdString(path), "PNG");
}

void ObserveNotifications(std::function<void(HWND, WPARAM, LPARAM)> observer) {
  detail::SetCommandObserver(std::move(observer));
}

}  // namespace vxui::testing
