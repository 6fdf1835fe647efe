// The dialog framework on the offscreen platform: a small dialog of every control kind.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "platform/ui/framework.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/win32/clock.h"
#include "platform/win32/last_error.h"

namespace {

using vxui::ControlKind;
using vxui::testing::AfterBody;
using vxui::testing::Key;
using vxui::testing::kNotEnded;

// The id under which kTemplate is registered in SetUpTestSuite and which TestDialog passes to
// CDialog.
constexpr int kTemplateId = 900;
// Control ids. The tests find controls by them and compare them with focus, notification and click
// records.
constexpr int kDisabledEdit = 99;
constexpr int kEdit = 100;
constexpr int kCheck = 101;
constexpr int kRadioA = 102;
constexpr int kRadioB = 103;
constexpr int kCombo = 104;
constexpr int kButton = 105;
constexpr int kPane = 106;
constexpr int kRadioC = 107;
constexpr int kRadioD = 108;

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Array order is the order Tab and the first focus follow. The label is no tab stop and the first
// edit is disabled. WS_GROUP starts the two radio groups, A–B and C–D. Positions and sizes are in
// dialog units.
const vxui::DialogControl kControls[] = {
    {ControlKind::StaticText, IDC_STATIC, u"Label", nullptr, 5, 5, 40, 8, kChild | WS_GROUP},
    {ControlKind::RichEdit, kDisabledEdit, nullptr, nullptr, 5, 15, 40, 14, kChild | WS_TABSTOP | WS_DISABLED},
    {ControlKind::RichEdit, kEdit, nullptr, nullptr, 50, 15, 40, 14, kChild | WS_TABSTOP | ES_AUTOHSCROLL},
    {ControlKind::CheckBox, kCheck, u"Check", nullptr, 5, 35, 60, 10, kChild | WS_TABSTOP | BS_AUTOCHECKBOX},
    {ControlKind::RadioButton, kRadioA, u"A", nullptr, 5, 50, 40, 10, kChild | WS_GROUP | BS_AUTORADIOBUTTON},
    {ControlKind::RadioButton, kRadioB, u"B", nullptr, 50, 50, 40, 10, kChild | BS_AUTORADIOBUTTON},
    {ControlKind::DropDownList, kCombo, nullptr, nullptr, 5, 65, 60, 40, kChild | WS_TABSTOP | CBS_DROPDOWNLIST},
    {ControlKind::PushButton, kButton, u"Go", nullptr, 70, 65, 40, 14, kChild | WS_TABSTOP},
    {ControlKind::RichEdit, kPane, nullptr, nullptr, 5, 85, 100, 40,
     kChild | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL},
    {ControlKind::RadioButton, kRadioC, u"C", nullptr, 5, 130, 40, 10, kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON},
    {ControlKind::RadioButton, kRadioD, u"D", nullptr, 50, 130, 40, 10, kChild | WS_TABSTOP | BS_AUTORADIOBUTTON},
};
// 150 by 150 dialog units, with an 8-point font.
const vxui::DialogTemplate kTemplate = {u"Test", 0, 0, 150, 150, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                                        0, u"MS Shell Dlg", 8, kControls};

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(kTemplateId) {}
  std::vector<int> clicks;  // ids of the handlers that ran, in order

 protected:
  // Three items, so index 2 holds "two" and index 3 is out of range.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    for (const WCHAR* item : {u"zero", u"one", u"two"}) SendMessageW(Item(kCombo), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    return TRUE;
  }
  void OnButton() { clicks.push_back(kButton); }
  void OnCheck() { clicks.push_back(kCheck); }
  void OnRadioB() { clicks.push_back(kRadioB); }
  void OnPick() { clicks.push_back(kCombo); }
  HWND Item(int id) { return ::GetDlgItem(m_hWnd, id); }

  DECLARE_MESSAGE_MAP()
};

// Of the radio buttons, only kRadioB has a handler, so a notification from A or C adds nothing to
// clicks.
BEGIN_MESSAGE_MAP(TestDialog, CDialog)
  ON_BN_CLICKED(kButton, &TestDialog::OnButton)
  ON_BN_CLICKED(kCheck, &TestDialog::OnCheck)
  ON_BN_CLICKED(kRadioB, &TestDialog::OnRadioB)
  ON_CBN_SELCHANGE(kCombo, &TestDialog::OnPick)
END_MESSAGE_MAP()

std::u16string Text(HWND hwnd) {
  // A temporary wrapper, detached before it goes out of scope so it no longer refers to the
  // dialog's control.
  CWnd wnd;
  wnd.Attach(hwnd);
  CString text;
  wnd.GetWindowText(text);
  wnd.Detach();
  return text.Str();
}

class DialogFramework : public ::testing::Test {
 protected:
  // Runs once for the suite, so the toolkit is set up and the template registered before any
  // dialog is built.
  static void SetUpTestSuite() {
    vxui::testing::InitToolkit();
    vxui::RegisterDialogTemplate(kTemplateId, &kTemplate);
  }
  // Clears the observer so a lambda holding a finished test's locals is not called by a later
  // test.
  void TearDown() override { vxui::testing::ObserveNotifications(nullptr); }
};

// Changes made by the program raise no notification. Simulated clicks and picks raise one each and
// run their handlers in order.
TEST_F(DialogFramework, ProgramChangesRaiseNoNotificationWhileUserInputDoes) {
  TestDialog dialog;
  std::vector<std::pair<WORD, WORD>> seen;  // (id, code) of every notification
  vxui::testing::ObserveNotifications([&](HWND, WPARAM w, LPARAM) { seen.emplace_back(LOWORD(w), HIWORD(w)); });
  vxui::testing::RunWhenShown([&](HWND dlg) {
    SendMessageW(GetDlgItem(dlg, kEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"text"));
    SendMessageW(GetDlgItem(dlg, kCheck), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetDlgItem(dlg, kRadioA), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetDlgItem(dlg, kCombo), CB_SETCURSEL, 1, 0);
    CWnd* edit = dialog.GetDlgItem(kEdit);
    edit->EnableWindow(FALSE);
    edit->EnableWindow(TRUE);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(dialog.clicks.empty());

    vxui::testing::Click(GetDlgItem(dlg, kCheck));
    // The check box was set checked above, so the click turns it off.
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, kCheck), BM_GETCHECK, 0, 0), BST_UNCHECKED);  // toggled by the click
    vxui::testing::Pick(GetDlgItem(dlg, kCombo), 2);
    EXPECT_EQ(SendMessageW(GetDlgItem(dlg, kCombo), CB_GETCURSEL, 0, 0), 2);
    vxui::testing::Click(GetDlgItem(dlg, kButton));
  });
  // kNotEnded is the result expected when nothing in the body ended the dialog.
  EXPECT_EQ(dialog.DoModal(), kNotEnded);
  EXPECT_EQ(seen, (std::vector<std::pair<WORD, WORD>>{{kCheck, BN_CLICKED}, {kCombo, CBN_SELCHANGE}, {kButton, BN_CLICKED}}));
  EXPECT_EQ(dialog.clicks, (std::vector<int>{kCheck, kCombo, kButton}));
}

TEST_F(DialogFramework, RadioClickChecksItAndClearsOnlyItsGroupWhileSetCheckTouchesOneButton) {
  TestDialog dialog;
  vxui::testing::RunWhenShown([&](HWND dlg) {
    auto check = [&](int id) { return SendMessageW(GetDlgItem(dlg, id), BM_GETCHECK, 0, 0); };
    // A and B end up checked together, which only a program's check mark allows.
    for (int id : {kRadioA, kRadioB, kRadioC}) SendMessageW(GetDlgItem(dlg, id), BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(check(kRadioA), BST_CHECKED);  // a program's check mark clears no other button
    EXPECT_EQ(check(kRadioB), BST_CHECKED);
    SendMessageW(GetDlgItem(dlg, kRadioB), BM_SETCHECK, BST_UNCHECKED, 0);

    vxui::testing::Click(GetDlgItem(dlg, kRadioB));
    EXPECT_EQ(check(kRadioA), BST_UNCHECKED);
    EXPECT_EQ(check(kRadioB), BST_CHECKED);
    EXPECT_EQ(check(kRadioC), BST_CHECKED);  // another group
    // The second click still notifies, so clicks holds kRadioB twice.
    vxui::testing::Click(GetDlgItem(dlg, kRadioB));  // clicking a checked radio keeps it checked
    EXPECT_EQ(check(kRadioB), BST_CHECKED);
  });
  dialog.DoModal();
  EXPECT_EQ(dialog.clicks, (std::vector<int>{kRadioB, kRadioB}));
}

// Esc gives IDCANCEL and Enter gives IDOK from every control except a focused push button, where
// Enter runs its handler and the dialog stays open. For the close box the key is unused.
TEST_F(DialogFramework, EnterEscAndTheCloseBoxEndTheDialogAndEnterClicksAFocusedPushButton) {
  struct Case {
    const char* name;
    int control;  // 0: the close box
    Key key;
    INT_PTR result;
    std::vector<int> clicks;
  };
  const Case cases[] = {
      {"Esc in an edit", kEdit, Key::Escape, IDCANCEL, {}},
      {"Enter in an edit", kEdit, Key::Enter, IDOK, {}},
      {"Enter on a check box", kCheck, Key::Enter, IDOK, {}},
      {"Enter in a list", kCombo, Key::Enter, IDOK, {}},
      {"Enter in the multiline pane", kPane, Key::Enter, IDOK, {}},
      {"Esc on a push button", kButton, Key::Escape, IDCANCEL, {}},
      {"Enter on a push button", kButton, Key::Enter, kNotEnded, {kButton}},
      {"close box", 0, Key::Enter, IDCANCEL, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new dialog for each case, so clicks starts empty.
    TestDialog dialog;
    std::u16string paneText;
    vxui::testing::RunWhenShown([&](HWND dlg) {
      if (c.control == 0) {
        vxui::testing::ClickCloseBox(dlg);
      } else {
        vxui::testing::Press(GetDlgItem(dlg, c.control), c.key);
      }
      paneText = Text(GetDlgItem(dlg, kPane));
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    EXPECT_EQ(dialog.clicks, c.clicks);
    EXPECT_EQ(paneText, u"");  // Enter typed nothing into the pane
  }
}

// Disabling the control that has the focus leaves the focus with it: its keys reach no other
// control meanwhile, Tab and Shift+Tab move on from it, and enabled again it takes its keys.
TEST_F(DialogFramework, ADisabledControlKeepsTheFocusUntilTheUserMovesIt) {
  // Trace: the click puts the focus on Go; disabled, Enter and Space do nothing; enabled, they
  // click twice. Shift+Tab from Go reaches the combo, the tab stop before it, and re-enabling Go
  // leaves the focus there. The last click on Go is the fourth kButton entry.
  TestDialog dialog;
  std::vector<int> focus;  // the id of the focused control at each look
  vxui::testing::RunWhenShown([&](HWND dlg) {
    auto look = [&] { focus.push_back(GetDlgCtrlID(vxui::testing::FocusedControl(dlg))); };
    HWND button = GetDlgItem(dlg, kButton);
    CWnd* go = dialog.GetDlgItem(kButton);
    vxui::testing::Click(button);
    go->EnableWindow(FALSE);
    for (Key key : {Key::Enter, Key::Space}) vxui::testing::PressAtFocus(dlg, key);  // nothing; the dialog stays
    look();
    go->EnableWindow(TRUE);
    for (Key key : {Key::Enter, Key::Space}) vxui::testing::PressAtFocus(dlg, key);  // two clicks
    look();

    go->EnableWindow(FALSE);
    vxui::testing::PressAtFocus(dlg, Key::ShiftTab);
    look();
    go->EnableWindow(TRUE);  // the user has moved the focus: it stays where it went
    look();

    vxui::testing::Click(button);
    go->EnableWindow(FALSE);
    vxui::testing::Click(GetDlgItem(dlg, kCheck));
    go->EnableWindow(TRUE);
    look();
  });
  EXPECT_EQ(dialog.DoModal(), kNotEnded);
  EXPECT_EQ(focus, (std::vector<int>{kButton, kButton, kCombo, kCombo, kCheck}));
  EXPECT_EQ(dialog.clicks, (std::vector<int>{kButton, kButton, kButton, kButton, kCheck}));
}

// The arrow keys move the choice and the focus within a radio group, wrapping and passing over a
// disabled button, with the notification of a user's click. Tab enters a group at its checked
// button and leaves it for the next tab stop.
TEST_F(DialogFramework, ArrowKeysMoveWithinARadioGroupAndTabEntersItAtItsCheckedButton) {
  // D is disabled, so Down at C has nowhere to go and sends nothing: only the four moves in the
  // first group are notified. Of those, the two landing on B run a handler.
  TestDialog dialog;
  std::vector<std::pair<WORD, WORD>> seen;
  vxui::testing::ObserveNotifications([&](HWND, WPARAM w, LPARAM) { seen.emplace_back(LOWORD(w), HIWORD(w)); });
  struct Step {
    int at;
    Key key;
    int focus;    // then has the focus
    int checked;  // then is checked in its group
  };
  const Step steps[] = {
      {kRadioA, Key::Right, kRadioB, kRadioB}, {kRadioB, Key::Down, kRadioA, kRadioA},  // wraps
      {kRadioA, Key::Up, kRadioB, kRadioB},    {kRadioB, Key::Left, kRadioA, kRadioA},
      {kRadioC, Key::Down, kRadioC, kRadioC},  // D is disabled
  };
  std::vector<std::pair<int, int>> got, want;  // (focus, checked) after each step
  int enteredAt = 0;
  int leftFor = 0;
  int backAt = 0;
  vxui::testing::RunWhenShown([&](HWND dlg) {
    auto item = [&](int id) { return GetDlgItem(dlg, id); };
    auto checkedOf = [&](std::initializer_list<int> group) {
      for (int id : group)
        if (SendMessageW(item(id), BM_GETCHECK, 0, 0) == BST_CHECKED) return id;
      return 0;
    };
    SendMessageW(item(kRadioC), BM_SETCHECK, BST_CHECKED, 0);
    // Disabled through the framework's own message, which the steps then treat as a disabled
    // button.
    SendMessageW(item(kRadioD), WM_VX_ENABLE, FALSE, 0);
    vxui::testing::Click(item(kRadioA));
    // Cleared so the setup click on A is not counted among the steps' notifications.
    seen.clear();
    for (const Step& s : steps) {
      vxui::testing::Press(item(s.at), s.key);
      const bool firstGroup = s.at == kRadioA || s.at == kRadioB;
      got.emplace_back(GetDlgCtrlID(vxui::testing::FocusedControl(dlg)),
                       firstGroup ? checkedOf({kRadioA, kRadioB}) : checkedOf({kRadioC, kRadioD}));
      want.emplace_back(s.focus, s.checked);
    }

    SendMessageW(item(kRadioD), WM_VX_ENABLE, TRUE, 0);
    SendMessageW(item(kRadioD), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(item(kRadioC), BM_SETCHECK, BST_UNCHECKED, 0);
    // Tab from the pane reaches the second group. D is checked, so the focus lands on D rather
    // than on C.
    vxui::testing::Press(item(kPane), Key::Tab);
    enteredAt = GetDlgCtrlID(vxui::testing::FocusedControl(dlg));
    vxui::testing::PressAtFocus(dlg, Key::Tab);
    leftFor = GetDlgCtrlID(vxui::testing::FocusedControl(dlg));
    vxui::testing::PressAtFocus(dlg, Key::ShiftTab);
    backAt = GetDlgCtrlID(vxui::testing::FocusedControl(dlg));
  });
  dialog.DoModal();
  EXPECT_EQ(got, want);
  EXPECT_EQ(seen, (std::vector<std::pair<WORD, WORD>>{
                      {kRadioB, BN_CLICKED}, {kRadioA, BN_CLICKED}, {kRadioB, BN_CLICKED}, {kRadioA, BN_CLICKED}}));
  EXPECT_EQ(dialog.clicks, (std::vector<int>{kRadioB, kRadioB}));
  EXPECT_EQ(enteredAt, kRadioD);  // C comes first, but D is checked
  EXPECT_EQ(leftFor, kEdit);      // past D, wrapping, the disabled edit passed over
  EXPECT_EQ(backAt, kRadioD);
}

// A program's insertion into an edit cannot be undone or redone by the user, nor can what the
// user typed before it, unless the program asks for an insertion that can be undone.
TEST_F(DialogFramework, WhatTheProgramInsertsCannotBeUndoneUnlessItSaysSo) {
  struct Case {
    const char* name;
    int id;
    const char16_t* typed;
    BOOL canUndo;
    std::u16string afterUndo;
    std::u16string afterRedo;
  };
  // Without undo, Ctrl+Z and Ctrl+Y leave "ab+" alone, even the typed "b". With undo, Ctrl+Z takes
  // the insertion back to "a" and Ctrl+Y restores it.
  const Case cases[] = {
      {"pane", kPane, u"b", FALSE, u"ab+\r\n", u"ab+\r\n"},
      {"single-line edit", kEdit, u"b", FALSE, u"ab+", u"ab+"},
      {"pane, undoable", kPane, u"", TRUE, u"a", u"a+\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDialog dialog;
    std::u16string undone, redone;
    vxui::testing::RunWhenShown([&](HWND dlg) {
      CRichEditCtrl edit;
      edit.Attach(GetDlgItem(dlg, c.id));
      edit.SetWindowText(u"a");
      edit.SetSel(-1, -1);
      vxui::testing::Type(edit.m_hWnd, c.typed);
      edit.SetSel(-1, -1);
      // Only the pane is multiline, so only it gets a line end.
      edit.ReplaceSel(c.id == kPane ? u"+\r\n" : u"+", c.canUndo);
      vxui::testing::Press(edit.m_hWnd, Key::CtrlZ);
      undone = Text(edit.m_hWnd);
      vxui::testing::Press(edit.m_hWnd, Key::CtrlY);
      redone = Text(edit.m_hWnd);
      edit.Detach();
    });
    dialog.DoModal();
    EXPECT_EQ(undone, c.afterUndo);
    EXPECT_EQ(redone, c.afterRedo);
  }
}

TEST_F(DialogFramework, FocusStartsOnTheFirstEnabledTabStop) {
  TestDialog dialog;
  HWND focused = nullptr;
  HWND expected = nullptr;
  vxui::testing::RunWhenShown([&](HWND dlg) {
    focused = vxui::testing::FocusedControl(dlg);
    // The label is no tab stop and the edit before this one is disabled.
    expected = GetDlgItem(dlg, kEdit);  // the disabled edit before it is skipped
  });
  dialog.DoModal();
  // Guards against both handles being null, which would let the equality pass.
  EXPECT_NE(expected, nullptr);
  EXPECT_EQ(focused, expected);
}

TEST_F(DialogFramework, TextsAreUtf16AndPlainAndThePaneAppendsLines) {
  TestDialog dialog;
  vxui::testing::RunWhenShown([&](HWND dlg) {
    CRichEditCtrl pane;
    pane.Attach(GetDlgItem(dlg, kPane));
    for (const WCHAR* line : {u"<b>one</b>\r\n", u"two\n\r\n"}) {
      pane.SetSel(-1, -1);
      pane.ReplaceSel(line);
      pane.LineScroll(1);
    }
    // Markup stays literal text, and the bare LF in the second line is stored as CR LF.
    EXPECT_EQ(Text(pane.m_hWnd), u"<b>one</b>\r\ntwo\r\n\r\n");
    pane.SetWindowText(u"");
    EXPECT_EQ(pane.GetWindowTextLength(), 0);

    CWnd* edit = dialog.GetDlgItem(kEdit);
    edit->SetWindowText(u"a\U0001F600");
    CString text;
    edit->GetWindowText(text);
    EXPECT_EQ(text.GetLength(), 3);  // a surrogate pair counts as two units
    WCHAR small[3];
    // A three-unit buffer takes two units and the terminator, so the surrogate pair is split,
    // leaving "a" and the first half.
    EXPECT_EQ(SendMessageW(edit->m_hWnd, WM_GETTEXT, 3, reinterpret_cast<LPARAM>(small)), 2);
    EXPECT_EQ(std::u16string(small), std::u16string(u"a\U0001F600").substr(0, 2));

    CComboBox combo;
    combo.Attach(GetDlgItem(dlg, kCombo));
    EXPECT_EQ(combo.GetCount(), 3);
    CString item;
    EXPECT_EQ(combo.GetLBText(2, item), 3);
    EXPECT_EQ(item, u"two");
    EXPECT_EQ(combo.GetLBText(3, item), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(7), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);  // a bad index leaves no selection
  });
  EXPECT_EQ(dialog.DoModal(), kNotEnded);
}

TEST_F(DialogFramework, ThePaneHasATabStopEveryHalfInch) {
  TestDialog dialog;
  std::vector<int> offsets;
  vxui::testing::RunWhenShown([&](HWND dlg) {
    SendMessageW(GetDlgItem(dlg, kPane), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"\ta\tb"));
    // In "\ta\tb", position 1 is "a" after the first tab and position 3 is "b" after the second.
    // At 96 dpi, half an inch is 48 pixels, so they sit at 48 and 96.
    for (int position : {1, 3}) offsets.push_back(vxui::testing::OffsetInLine(GetDlgItem(dlg, kPane), position));
  });
  dialog.DoModal();
  EXPECT_EQ(offsets, (std::vector<int>{48, 96}));  // the offscreen screen has 96 dpi
}

// Runs on a worker thread. It ends the dialog with 77 only if the text it set reads back, so the
// test's 77 shows the modal loop served both requests.
unsigned SetTextAndEnd(void* context) {
  auto* dialog = static_cast<TestDialog*>(context);
  CWnd* edit = dialog->GetDlgItem(kEdit);
  edit->SetWindowText(u"from a worker");
  CString text;
  edit->GetWindowText(text);
  ::EndDialog(dialog->m_hWnd, text == u"from a worker" ? 77 : 78);
  return 1;
}

TEST_F(DialogFramework, WorkerRequestsAreServedByTheModalLoopOfEveryDialog) {
  for (int run = 0; run < 2; ++run) {  // a second dialog in the same process gets a fresh loop
    SCOPED_TRACE(run);
    TestDialog dialog;
    // KeepRunning keeps the loop going after the body returns, so only the worker ends the dialog.
    vxui::testing::RunWhenShown([&](HWND) { EXPECT_TRUE(dialog.StartWorker(&SetTextAndEnd, &dialog)); },
                                AfterBody::KeepRunning);
    EXPECT_EQ(dialog.DoModal(), 77);
    dialog.WaitForWorkers();
    EXPECT_EQ(dialog.RunningWorkers(), 0);
  }
}

// Shared by the test and the worker. go is released only after DoModal returns, so every call the
// worker makes happens after the dialog has ended.
struct LateWorker {
  TestDialog* dialog;
  std::shared_future<void> go;
  LRESULT sent = -1;
  DWORD error = 0;
  std::chrono::steady_clock::duration slept{};
  bool endedSeen = false;
};

unsigned RunAfterTheEnd(void* context) {
  auto* work = static_cast<LateWorker*>(context);
  work->go.wait();
  // Cleared so error reflects the SendMessageW call alone.
  SetLastError(0);
  work->sent = SendMessageW(::GetDlgItem(work->dialog->m_hWnd, kEdit), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x"));
  work->error = GetLastError();
  const auto start = std::chrono::steady_clock::now();
  Sleep(INFINITE);  // ends at once: the dialog has ended
  work->slept = std::chrono::steady_clock::now() - start;
  work->endedSeen = work->dialog->Ended();
  return 1;
}

TEST_F(DialogFramework, AfterTheEndWorkersRequestsFailAtOnceTheirPausesEndAndTheyAreWaitedFor) {
  TestDialog dialog;
  std::promise<void> go;
  LateWorker work{&dialog, go.get_future().share()};
  vxui::testing::RunWhenShown([&](HWND) {
    EXPECT_TRUE(dialog.StartWorker(&RunAfterTheEnd, &work));
    EXPECT_EQ(dialog.RunningWorkers(), 1);
    EXPECT_FALSE(dialog.Ended());
    dialog.EndDialog(IDOK);
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // Released after the end, so the worker's request meets a window that no longer exists.
  go.set_value();
  dialog.WaitForWorkers();
  EXPECT_EQ(work.sent, 0);
  EXPECT_EQ(work.error, ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_LT(work.slept, std::chrono::seconds(10));
  EXPECT_TRUE(work.endedSeen);
  EXPECT_EQ(dialog.RunningWorkers(), 0);
}

TEST_F(DialogFramework, AMissingTemplateEndsAtOnce) {
  class Orphan : public CDialog {
   public:
    // This id is never registered.
    Orphan() : CDialog(12345) {}
  } orphan;
  EXPECT_EQ(orphan.DoModal(), -1);
}

// Texts far wider than the room their template gives them, whatever the font: the scale grows, the
// same for every control, until each fits.
constexpr int kCrampedTemplateId = 901;
constexpr int kCrampedList = 200;
// Every text is far wider than its control: the label, for example, has 12 units of width.
const vxui::DialogControl kCrampedControls[] = {
    {ControlKind::StaticText, IDC_STATIC, u"A label much wider than its room", nullptr, 5, 5, 12, 8, kChild},
    {ControlKind::CheckBox, kCheck, u"A check box, also too wide", nullptr, 5, 15, 20, 10, kChild | WS_TABSTOP},
    {ControlKind::DropDownList, kCrampedList, nullptr, nullptr, 5, 30, 16, 40, kChild | WS_TABSTOP},
    {ControlKind::PushButton, kButton, u"A push button too", nullptr, 5, 50, 14, 14, kChild | WS_TABSTOP},
};
const vxui::DialogTemplate kCrampedTemplate = {u"Cramped", 0, 0, 150, 70, WS_POPUP | WS_VISIBLE | WS_CAPTION, 0,
                                               u"MS Shell Dlg", 8, kCrampedControls};

class CrampedDialog : public CDialog {
 public:
  CrampedDialog() : CDialog(kCrampedTemplateId) {}

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // The entry is wider than the list's 16 units.
    SendMessageW(::GetDlgItem(m_hWnd, kCrampedList), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"an entry wider than its list"));
    return TRUE;
  }
};

TEST_F(DialogFramework, TextsWiderThanTheirControlsWidenTheOneScaleUntilEachFits) {
  vxui::RegisterDialogTemplate(kCrampedTemplateId, &kCrampedTemplate);
  CrampedDialog dialog;
  std::vector<std::string> clipped;
  RECT client{};
  RECT checkBox{};
  vxui::testing::RunWhenShown([&](HWND dlg) {
    clipped = vxui::testing::TextsThatDoNotFit(dlg);
    GetClientRect(dlg, &client);
    checkBox = vxui::testing::ControlRectangle(GetDlgItem(dlg, kCheck));
  });
  dialog.DoModal();
  EXPECT_EQ(clipped, std::vector<std::string>{});
  // The check box keeps its 20 of the dialog's 150 units, to a pixel.
  EXPECT_NEAR((checkBox.right - checkBox.left) * 150.0 / 20.0, client.right, 150.0 / 20.0);
}

// Each edge is mapped from its own unit coordinate, x times 6/4 and y times 13/8, rather than from
// a mapped size. For example, left.right = round(2 × 1.5) = 3 = right.left, and left.bottom =
// round(2 × 13/8) = round(3.25) = 3 = right.top.
TEST(DialogUnits, OneLinearScaleEdgeByEdge) {
  const vxui::DialogUnitScale scale{6, 13};
  const RECT whole = vxui::MapDialogUnits(scale, 0, 0, 639, 345);
  EXPECT_EQ(whole.right, 959);  // 639 * 6 / 4 = 958.5, rounded half away from zero
  EXPECT_EQ(whole.bottom, 561);  // 345 * 13 / 8 = 560.625
  const RECT left = vxui::MapDialogUnits(scale, 1, 1, 1, 1);
  const RECT right = vxui::MapDialogUnits(scale, 2, 2, 1, 1);
  EXPECT_EQ(left.right, right.left);  // neighbours in dialog units stay neighbours in pixels
  EXPECT_EQ(left.bottom, right.top);
  const vxui::DialogControl list{ControlKind::DropDownList, 1, nullptr, nullptr, 0, 0, 40, 30, 0};
  // The list is declared 30 units tall, yet its bottom equals that of a 14-unit-high rectangle: 14
  // × 13/8 = 22.75, or 23 pixels.
  EXPECT_EQ(vxui::ControlRect(scale, list).bottom, vxui::MapDialogUnits(scale, 0, 0, 40, 14).bottom);
}

}  // namespace
