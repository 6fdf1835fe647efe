#include "platform/ui/qt/dialog_host.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/modal_run.h"
#include "platform/ui/qt/control_widgets.h"
#include "platform/ui/qt/dialog_navigation.h"
#include "platform/ui/qt/painting.h"
#include "platform/ui/qt/qt_dispatcher.h"
#include "platform/ui/send_message.h"

namespace vxui::detail {

namespace {

std::function<void(HWND)>& ShownHook() {
  static auto* hook = new std::function<void(HWND)>;
  return *hook;
}
std::function<void(HWND, WPARAM, LPARAM)>& CommandObserver() {
  static auto* observer = new std::function<void(HWND, WPARAM, LPARAM)>;
  return *observer;
}
DWORD g_minimumRequestTimeOutMs = 0;  // set and read on the user-interface thread only

// Test aid for whole-program tests and start-up measurements: when VX_TEST_SHOWN_FD names an open
// file descriptor, the first dialog of the process writes "shown\n" to it once it has been painted.
void ReportShownToTestHarness() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  const char* fdText = std::getenv("VX_TEST_SHOWN_FD");
  if (!fdText || !*fdText) return;
  char* end = nullptr;
  const long fd = std::strtol(fdText, &end, 10);
  if (*end != 0 || fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(static_cast<int>(fd), "shown\n", 6);
}

// Faces that have the metrics of a template's font, by the name the template gives: the dialog's
// units, and so its size, come out as on the template's own platform. DejaVu Sans Condensed at 8
// points and 96 dpi has the base units of "MS Shell Dlg" there, 6 x 13, and its texts fit the
// template's labels within a pixel (Liberation Sans, with Arial's metrics, overruns seven of them).
struct FaceWithMetrics {
  const char16_t* templateFont;
  const char* face;
};
constexpr FaceWithMetrics kFacesWithMetrics[] = {{u"MS Shell Dlg", "DejaVu Sans Condensed"}};

// The template's font: a face with its metrics where one is installed, else the desktop's font; at
// the template's size.
QFont DialogFont(const DialogTemplate& dialogTemplate) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  const std::u16string_view name = dialogTemplate.fontName ? dialogTemplate.fontName : u"";
  for (const FaceWithMetrics& face : kFacesWithMetrics)
    if (name == face.templateFont && QFontDatabase::families().contains(QString::fromLatin1(face.face)))
      font.setFamily(QString::fromLatin1(face.face));
  if (dialogTemplate.pointSize > 0) font.setPointSize(dialogTemplate.pointSize);
  return font;
}

// The font's base units, as the template's platform takes them: the average width of the 52 letters,
// rounded, and the height of a line.
DialogUnitScale FontUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogUnitScale{static_cast<double>((width / 26 + 1) / 2), static_cast<double>(metrics.height())};
}

class ModalDialog;

// The dialog's top-level widget: turns the keyboard's Enter and Esc, the close box and painting
// into the dialog's messages, and leaves Tab and the arrow keys to the dialog's navigation.
class HostWidget final : public QDialog {
 public:
  explicit HostWidget(ModalDialog* owner) : m_owner(owner) {}
  ModalDialog* Owner() const { return m_owner; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  ModalDialog* m_owner;
};

class ModalDialog {
 public:
  ModalDialog(CDialog& dialog, const DialogTemplate& dialogTemplate) : m_dialog(dialog), m_template(dialogTemplate) {}

  INT_PTR Run(CDialog& dialog, BOOL (CDialog::*initDialog)());
  void Destroy();

  HWND Window() const { return m_hwnd; }
  const std::vector<QWidget*>& Controls() const { return m_controls; }
  DialogNavigation& Navigation() { return *m_navigation; }
  // Enter: a focused push button is clicked, anything else ends the dialog with IDOK. Esc: IDCANCEL.
  // While a disabled control keeps the focus, Enter and Space do nothing. The arrow keys move
  // within a radio group.
  bool HandleKey(QWidget* target, QKeyEvent* event);
  void Paint(QPainter* painter);

 private:
  void CreateWindows();
  // Sizes the dialog and places its controls at `scale`.
  void LayOut(const DialogUnitScale& scale);
  // The scale, from `scale` on, at which every control's text fits the room its style leaves it.
  DialogUnitScale FitTexts(const DialogUnitScale& scale) const;
  LRESULT DialogDefaultProc(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT ControlMessage(QWidget* widget, ControlKind kind, UINT message, WPARAM wparam, LPARAM lparam);
  void Notify(HWND control, int id, WORD code);
  void Command(int id) { SendMessageW(m_hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0); }

  CDialog& m_dialog;
  const DialogTemplate& m_template;
  std::unique_ptr<HostWidget> m_widget;
  HWND m_hwnd = nullptr;
  std::vector<QWidget*> m_controls;  // one per template row, owned by m_widget
  DialogUnitScale m_scale{};
  std::unique_ptr<DialogNavigation> m_navigation;
  INT_PTR m_result = IDCANCEL;
  bool m_ended = false;
  bool m_painted = false;
};

void HostWidget::keyPressEvent(QKeyEvent* event) {
  if (!m_owner->HandleKey(this, event)) QDialog::keyPressEvent(event);
}

void HostWidget::closeEvent(QCloseEvent* event) {
  // The close box is the window menu's Close command; the dialog ends through its own messages.
  event->ignore();
  SendMessageW(m_owner->Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void HostWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  m_owner->Paint(&painter);
}

bool HostWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType())
    return m_owner->HandleKey(static_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
  return QDialog::eventFilter(watched, event);
}

// Every control hands Tab and Shift+Tab on to its dialog.
bool HostWidget::focusNextPrevChild(bool next) { return m_owner->Navigation().MoveTab(next); }

bool ModalDialog::HandleKey(QWidget* target, QKeyEvent* event) {
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::NoModifier) return false;
  const bool focusKept = target == m_widget.get() && m_navigation->FocusKeptByDisabledControl();
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (focusKept) return true;
      if (auto* button = qobject_cast<QPushButton*>(target)) {
        button->click();
      } else {
        Command(IDOK);
      }
      return true;
    case Qt::Key_Space:
      return focusKept;
    case Qt::Key_Escape:
      Command(IDCANCEL);
      return true;
    case Qt::Key_Up:
    case Qt::Key_Left:
      return m_navigation->MoveInRadioGroup(target, false);
    case Qt::Key_Down:
    case Qt::Key_Right:
      return m_navigation->MoveInRadioGroup(target, true);
    default:
      return false;
  }
}

void ModalDialog::Paint(QPainter* painter) {
  {
    PaintScope scope(m_hwnd, painter);
    SendMessageW(m_hwnd, WM_PAINT, 0, 0);
  }
  if (!m_painted) {
    m_painted = true;
    QTimer::singleShot(0, [] { ReportShownToTestHarness(); });
  }
}

void ModalDialog::Notify(HWND control, int id, WORD code) {
  const WPARAM wparam = MAKEWPARAM(static_cast<WORD>(id), code);
  const auto lparam = reinterpret_cast<LPARAM>(control);
  if (CommandObserver()) CommandObserver()(m_hwnd, wparam, lparam);
  SendMessageW(m_hwnd, WM_COMMAND, wparam, lparam);
}

void ModalDialog::LayOut(const DialogUnitScale& scale) {
  const RECT client = MapDialogUnits(scale, m_template.x, m_template.y, m_template.cx, m_template.cy);
  m_widget->move(client.left, client.top);
  if (m_template.style & WS_THICKFRAME) {
    m_widget->resize(client.right - client.left, client.bottom - client.top);
  } else {
    m_widget->setFixedSize(client.right - client.left, client.bottom - client.top);
  }
  for (std::size_t i = 0; i < m_controls.size(); ++i) {
    const RECT rect = ControlRect(scale, m_template.controls[i]);
    m_controls[i]->setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  }
}

// What a control's style takes around its text (an indicator, a frame, an arrow) does not grow with
// the scale; the rest must hold the text. A font narrower or wider than the template's, or a style
// with larger controls, so widens the dialog just enough, keeping one scale for every control.
DialogUnitScale ModalDialog::FitTexts(const DialogUnitScale& scale) const {
  DialogUnitScale fitted = scale;
  for (std::size_t i = 0; i < m_controls.size(); ++i) {
    const QWidget* widget = m_controls[i];
    const TextRoom text = TextRoomOf(widget);
    const int cx = m_template.controls[i].cx;
    if (text.text.isEmpty() || cx <= 0) continue;
    const int around = widget->width() - text.room.width();
    // One pixel more: each edge of a control is rounded to a pixel, which can take one from its width.
    const int needs = QFontMetrics(widget->font()).horizontalAdvance(text.text) + around + 1;
    fitted.baseX = std::max(fitted.baseX, 4.0 * needs / cx);
  }
  return fitted;
}

void ModalDialog::CreateWindows() {
  m_widget = std::make_unique<HostWidget>(this);
  const QFont font = DialogFont(m_template);
  m_widget->setFont(font);

  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (m_template.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint;
  if (m_template.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (m_template.style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;
  m_widget->setWindowFlags(flags);
  m_widget->setWindowTitle(ToQString(m_template.caption));

  m_hwnd = CreateWindowHandle(u"Dialog", 0, [this](UINT m, WPARAM w, LPARAM l) { return m_dialog.WindowProc(m, w, l); });
  SetWidgetWindow(m_widget.get(), m_hwnd);
  m_dialog.m_hWnd = m_hwnd;
  m_dialog.SetDefaultProc([this](UINT m, WPARAM w, LPARAM l) { return DialogDefaultProc(m, w, l); });

  QWidget* previousTabStop = nullptr;
  for (const DialogControl& control : m_template.controls) {
    QWidget* widget = CreateControlWidget(control, m_widget.get());
    const ControlKind kind = control.kind;
    QPointer<QWidget> guarded(widget);
    HWND hwnd = CreateWindowHandle(
        ControlClassName(kind), control.id,
        [this, guarded, kind](UINT m, WPARAM w, LPARAM l) { return guarded ? ControlMessage(guarded, kind, m, w, l) : 0; },
        m_hwnd);
    SetWidgetWindow(widget, hwnd);
    widget->installEventFilter(m_widget.get());
    m_controls.push_back(widget);

    const int id = control.id;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      QObject::connect(button, &QAbstractButton::clicked, [this, hwnd, id] { Notify(hwnd, id, BN_CLICKED); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
      QObject::connect(combo, &QComboBox::activated, [this, hwnd, id] { Notify(hwnd, id, CBN_SELCHANGE); });
    }

    if (kind == ControlKind::StaticText || kind == ControlKind::GroupBox) {
      widget->setFocusPolicy(Qt::NoFocus);
    } else if (control.style & WS_TABSTOP) {
      widget->setFocusPolicy(Qt::StrongFocus);
      if (previousTabStop) QWidget::setTabOrder(previousTabStop, widget);
      previousTabStop = widget;
    } else {
      widget->setFocusPolicy(Qt::ClickFocus);
    }
  }
  for (std::size_t i = 0; i < m_controls.size(); ++i)
    if (m_template.controls[i].kind == ControlKind::GroupBox) m_controls[i]->lower();  // frames stay behind
  m_navigation = std::make_unique<DialogNavigation>(m_template, m_widget.get(), m_controls);
  m_scale = FontUnits(font);
  LayOut(m_scale);
}

LRESULT ModalDialog::ControlMessage(QWidget* widget, ControlKind kind, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message != WM_VX_ENABLE) return ControlProc(widget, kind, message, wparam, lparam);
  if (!wparam) m_navigation->BeforeDisable(widget);
  const LRESULT result = ControlProc(widget, kind, message, wparam, lparam);
  if (wparam) m_navigation->AfterEnable(widget);
  return result;
}

LRESULT ModalDialog::DialogDefaultProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SETICON:
      m_widget->setWindowIcon(ToQIcon(reinterpret_cast<HICON>(lparam)));
      return 0;
    case WM_VX_ISICONIC:
      return m_widget->isMinimized() ? TRUE : FALSE;
    case WM_VX_GETCLIENTRECT:
      if (auto* rect = reinterpret_cast<RECT*>(lparam)) *rect = RECT{0, 0, m_widget->width(), m_widget->height()};
      return TRUE;
    case WM_VX_ENDDIALOG:
      if (!m_ended) {  // the first end counts
        m_ended = true;
        m_result = static_cast<INT_PTR>(wparam);
        m_widget->done(static_cast<int>(m_result));
      }
      return TRUE;
    case WM_SYSCOMMAND:
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(m_hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          WindowProcFor(m_widget.get(), WM_VX_SHOW, SW_MINIMIZE, 0);
          break;
        case SC_RESTORE:
          WindowProcFor(m_widget.get(), WM_VX_SHOW, SW_RESTORE, 0);
          break;
        default:
          break;
      }
      return 0;
    case WM_CLOSE:
      Command(IDCANCEL);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(m_hwnd, &paint);
      EndPaint(m_hwnd, &paint);
      return 0;
    }
    case WM_ICONERASEBKGND:
      if (auto dc = reinterpret_cast<HDC>(wparam); dc && dc->painter)
        dc->painter->fillRect(m_widget->rect(), m_widget->palette().window());
      return TRUE;
    case WM_QUERYDRAGICON:
    case WM_COMMAND:
      return 0;
    default:
      return WindowProcFor(m_widget.get(), message, wparam, lparam);
  }
}

INT_PTR ModalDialog::Run(CDialog& dialog, BOOL (CDialog::*initDialog)()) {
  CreateWindows();
  if ((dialog.*initDialog)()) m_navigation->FocusFirstTabStop();
  if (m_ended) return m_result;  // ended inside OnInitDialog
  LayOut(FitTexts(m_scale));  // the lists hold their entries now
  if (m_template.style & WS_VISIBLE) m_widget->show();
  if (auto hook = std::move(ShownHook())) {
    ShownHook() = nullptr;
    QTimer::singleShot(0, m_widget.get(), [this, hook] { hook(m_hwnd); });
  }
  m_widget->exec();
  return m_result;
}

void ModalDialog::Destroy() {
  DestroyWindowHandle(m_hwnd);  // the controls' windows with it: no message reaches them any more
  m_widget.reset();
}

}  // namespace

INT_PTR DialogHost::RunModal(CDialog& dialog, const DialogTemplate& dialogTemplate) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return -1;
  QtDispatcher dispatcher(g_minimumRequestTimeOutMs);
  ModalRun run(dialog, dispatcher);
  ModalDialog modal(dialog, dialogTemplate);
  const INT_PTR result = modal.Run(dialog, &CDialog::OnInitDialog);
  run.End();  // from here on the workers wind down without waiting
  modal.Destroy();
  return result;
}

void SetShownHook(std::function<void(HWND)> hook) { ShownHook() = std::move(hook); }

void SetMinimumRequestTimeOut(DWORD timeoutMs) { g_minimumRequestTimeOutMs = timeoutMs; }

void SetCommandObserver(std::function<void(HWND, WPARAM, LPARAM)> observer) {
  CommandObserver() = std::move(observer);
}

namespace {
// The running dialog of a window; null when it is none.
ModalDialog* RunningDialog(HWND dialog) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* host = dynamic_cast<HostWidget*>(widget);
    if (host && WidgetWindow(host) == dialog) return host->Owner();
  }
  return nullptr;
}
}  // namespace

HWND FocusedControl(HWND dialog) {
  ModalDialog* running = RunningDialog(dialog);
  return running ? WidgetWindow(running->Navigation().FocusedControl()) : nullptr;
}

std::vector<HWND> DialogControls(HWND dialog) {
  std::vector<HWND> controls;
  if (ModalDialog* running = RunningDialog(dialog))
    for (const QWidget* widget : running->Controls()) controls.push_back(WidgetWindow(widget));
  return controls;
}

}  // namespace vxui::detail
