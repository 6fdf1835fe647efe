// The one-line edit: what a paste, a drop or an input method's commit puts in, and its undo steps.
// Built twice: on Qt's offscreen platform, and on its X11 platform in an X server of its own
// (Xvfb), whose clipboard has the X11 selection that Ctrl+Shift+Insert and a middle click paste.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/framework.h"
#include "platform/ui/testing/ui_testing.h"

namespace {

using vxui::ControlKind;
using vxui::testing::Key;

#ifdef VX_TEST_X11
constexpr bool kX11Selection = true;
#else
constexpr bool kX11Selection = false;  // Qt's offscreen platform has no X11 selection
#endif
constexpr Key kRedo = kX11Selection ? Key::CtrlShiftZ : Key::CtrlY;  // as Qt binds redo on each platform

constexpr int kTemplateId = 901;
constexpr int kField = 100;
const vxui::DialogControl kControls[] = {
    {ControlKind::RichEdit, kField, nullptr, nullptr, 5, 5, 100, 14,
     WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL},
};
const vxui::DialogTemplate kTemplate = {u"Test", 0, 0, 110, 30, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                                        0, u"MS Shell Dlg", 8, kControls};

std::u16string Text(HWND hwnd) { return vxui::testing::WindowText(hwnd); }

class OneLineEdit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vxui::testing::InitToolkit();
    vxui::RegisterDialogTemplate(kTemplateId, &kTemplate);
  }
};

class TestDialog : public CDialog {
 public:
  TestDialog() : CDialog(kTemplateId) {}
};

// Text that comes into a one-line edit at once, a paste or an input method's commit, keeps its
// first line however often it comes, and a paste is one undo step of its own, between the typing
// before and after it, as a paste of one line is.
TEST_F(OneLineEdit, APasteIntoAOneLineEditKeepsItsFirstLineAsOneUndoStep) {
  enum class Act { Type, Paste, Commit, SelectAll, Undo, Redo };
  struct Step {
    Act act;
    const char16_t* text;  // typed, pasted or committed
    const char16_t* after;  // the edit's text after the step
  };
  struct Case {
    const char* name;
    const char16_t* set;  // the program's text to begin with, which cannot be undone
    std::vector<Step> steps;
    bool canUndo;  // at the end
    bool canRedo;
  };
  const Case cases[] = {
      {"typing, a paste, typing: three steps", u"",
       {{Act::Type, u"ab", u"ab"}, {Act::Paste, u"X\nY", u"abX"}, {Act::Type, u"cd", u"abXcd"},
        {Act::Undo, nullptr, u"abX"}, {Act::Undo, nullptr, u"ab"}, {Act::Redo, nullptr, u"abX"}},
       true, true},
      {"a paste over the whole text is undone whole", u"old",
       {{Act::SelectAll, nullptr, u"old"}, {Act::Paste, u"new\r\nline", u"new"}, {Act::Undo, nullptr, u"old"},
        {Act::Redo, nullptr, u"new"}},
       true, false},
      {"a second paste of a line and its break over the whole text", u"old",
       {{Act::SelectAll, nullptr, u"old"}, {Act::Paste, u"v1\n", u"v1"}, {Act::SelectAll, nullptr, u"v1"},
        {Act::Paste, u"v1\n", u"v1"}, {Act::Undo, nullptr, u"v1"}, {Act::Undo, nullptr, u"old"}},
       false, true},
      {"a paste that begins with a break puts in nothing", u"",
       {{Act::Type, u"Tavrel", u"Tavrel"}, {Act::Paste, u"X\nY", u"TavrelX"}, {Act::Paste, u"\nZZ", u"TavrelX"},
        {Act::Undo, nullptr, u"Tavrel"}},
       true, true},
      {"input method commits", u"",
       {{Act::Type, u"ab", u"ab"}, {Act::Commit, u"X\nY", u"abX"}, {Act::Commit, u"\rZZ", u"abX"}},
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDialog dialog;
    std::vector<std::u16string> texts;
    bool canUndo = false, canRedo = false;
    vxui::testing::RunWhenShown([&](HWND dlg) {
      HWND edit = GetDlgItem(dlg, kField);
      SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.set));
      for (const Step& step : c.steps) {
        switch (step.act) {
          case Act::Type: vxui::testing::Type(edit, step.text); break;
          case Act::Paste: vxui::testing::Paste(edit, step.text); break;
          case Act::Commit: vxui::testing::CommitInput(edit, step.text); break;
          case Act::SelectAll: SendMessageW(edit, EM_SETSEL, 0, -1); break;
          case Act::Undo: vxui::testing::Press(edit, Key::CtrlZ); break;
          case Act::Redo: vxui::testing::Press(edit, kRedo); break;
        }
        texts.push_back(Text(edit));
      }
      canUndo = vxui::testing::CanUndo(edit);
      canRedo = vxui::testing::CanRedo(edit);
    });
    dialog.DoModal();
    std::vector<std::u16string> expected;
    for (const Step& step : c.steps) expected.emplace_back(step.after);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(canUndo, c.canUndo);
    EXPECT_EQ(canRedo, c.canRedo);
  }
}

// Every way of pasting into a one-line edit, and a drop, puts in the first line as an undo step
// of its own. The X11 selection's routes, Ctrl+Shift+Insert and the middle click, in the X server.
TEST_F(OneLineEdit, EveryRouteOfAPasteKeepsItsFirstLineAsOneUndoStep) {
  using vxui::testing::PasteRoute;
  std::vector<std::pair<const char*, PasteRoute>> routes = {{"Ctrl+V", PasteRoute::CtrlV},
                                                            {"Shift+Insert", PasteRoute::ShiftInsert},
                                                            {"context menu", PasteRoute::ContextMenu},
                                                            {"drop", PasteRoute::Drop}};
  ASSERT_EQ(vxui::testing::SupportsSelection(), kX11Selection);
  if (kX11Selection) {
    routes.emplace_back("Ctrl+Shift+Insert", PasteRoute::CtrlShiftInsert);
    routes.emplace_back("middle click", PasteRoute::MiddleClick);
  }
  for (const auto& [name, route] : routes) {
    SCOPED_TRACE(name);
    TestDialog dialog;
    std::vector<std::u16string> texts;
    vxui::testing::RunWhenShown([&, route = route](HWND dlg) {
      HWND edit = GetDlgItem(dlg, kField);
      vxui::testing::Type(edit, u"ab");
      vxui::testing::Press(edit, Key::Left);  // between a and b
      for (const char16_t* pasted : {u"X\r\nY", u"\nZ"}) {
        vxui::testing::Paste(edit, pasted, route);
        texts.push_back(Text(edit));
      }
      vxui::testing::Press(edit, Key::CtrlZ);
      texts.push_back(Text(edit));
      vxui::testing::Press(edit, kRedo);
      texts.push_back(Text(edit));
    });
    dialog.DoModal();
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"aXb", u"aXb", u"ab", u"aXb"}));
  }
}

}  // namespace
