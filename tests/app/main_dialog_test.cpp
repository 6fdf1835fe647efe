// The main dialog on the offscreen platform: its template, its state after OnInitDialog, the
// banner, how it ends, which changes raise notifications, and its picture, also at the desktop's
// scales.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "app/main_dialog_template.h"
#include "app/orvandel_dlg.h"
#include "app/program_icon.h"
#include "logging/logger.h"
#include "platform/ui/testing/ui_testing.h"
#include "platform/win32/clock.h"
#include "platform/win32/threads.h"
#include "platform/win32/wtext.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/stdout_capture.h"

namespace {

using vxui::testing::Key;
using vxui::testing::kNotEnded;

constexpr const char* kCaption = "Vexor Chip Configuration Programmer";

class MainDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vxui::testing::InitToolkit(); }
  void TearDown() override {
    vxui::testing::ObserveNotifications(nullptr);
    delete g_pLogger;  // the program keeps its logger; each test starts without one
    g_pLogger = nullptr;
  }

  // Runs a fresh dialog with `body` inside its modal loop; returns how it ended.
  static INT_PTR Run(const std::function<void(HWND)>& body) {
    COrvandelDlg dialog;
    vxui::testing::RunWhenShown(body);
    const INT_PTR result = dialog.DoModal();
    dialog.WaitForWorkers();
    return result;
  }

  vxtest::ScratchDirectory m_directory;  // the log file lands here
  vxtest::FixedClock m_clock{SYSTEMTIME{2026, 3, 6, 7, 9, 5, 4, 12}};  // 7 March: one-digit month and day
};

struct Default {
  int id;
  std::optional<std::u16string> text;   // edits
  std::optional<LRESULT> check;         // check boxes and radio buttons
  std::vector<std::u16string> entries;  // lists
  int selected;                         // lists
  bool enabled;
  bool visible;
};

const std::vector<std::u16string> kPins = {u"00 (GPIO1=0, GPIO0=0)", u"01 (GPIO1=0, GPIO0=1)", u"10 (GPIO1=1, GPIO0=0)",
                                           u"11 (GPIO1=1, GPIO0=1)"};
const std::vector<std::u16string> kDrives = {u"50 Ohm", u"35 Ohm", u"25 Ohm", u"18 Ohm"};

Default Edit(int id, std::u16string text, bool enabled = true) { return {id, text, {}, {}, 0, enabled, true}; }
Default Button(int id, LRESULT check, bool enabled = true, bool visible = true) {
  return {id, {}, check, {}, 0, enabled, visible};
}
Default List(int id, std::vector<std::u16string> entries, int selected, bool enabled = true) {
  return {id, {}, {}, std::move(entries), selected, enabled, true};
}
Default PushButton(int id) { return {id, {}, {}, {}, 0, true, true}; }

const std::vector<Default> kDefaults = {
    Edit(IDC_VENDOR_ID, u"0x2B1E"),
    Edit(IDC_PRODUCT_ID, u"0x7E32"),
    Edit(IDC_MANUFACTURER, u"Tavrel"),
    Edit(IDC_DESCRIPTION, u"Tavrel SuperSpeed-FIFO Bridge"),
    Edit(IDC_SERIAL_NUMBER, u"000000000001"),
    Button(IDC_BUS_POWERED, BST_UNCHECKED),
    Button(IDC_SELF_POWERED, BST_CHECKED),
    Button(IDC_REMOTE_WAKEUP, BST_CHECKED),
    Edit(IDC_MAX_POWER, u"96"),
    List(IDC_FIFO_CLOCK, {u"100 MHz", u"66 MHz"}, 0),
    List(IDC_FIFO_MODE, {u"Kappa Mode", u"Sigma Mode"}, 1),
    List(IDC_CHANNEL_CONFIG, {u"4 Channels", u"2 Channels", u"1 Channel", u"1 OUT Pipe", u"1 IN Pipe"}, 0),
    List(IDC_FIFO_DATA_DRIVE, kDrives, 0),
    List(IDC_FIFO_CLOCK_DRIVE, kDrives, 0),
    List(IDC_GPIO0_DRIVE, kDrives, 0),
    List(IDC_GPIO1_DRIVE, kDrives, 0),
    Button(IDC_IGNORE_SESSION_UNDERRUN, BST_UNCHECKED),
    Button(IDC_UNDERRUN_BUSWIDTH, BST_UNCHECKED, false),
    Button(IDC_UNDERRUN_MAXPACKET, BST_UNCHECKED, false),
    Button(IDC_NOTIFY_CH1, BST_UNCHECKED),
    Button(IDC_NOTIFY_CH2, BST_UNCHECKED),
    Button(IDC_NOTIFY_CH3, BST_UNCHECKED),
    Button(IDC_NOTIFY_CH4, BST_UNCHECKED),
    Button(IDC_BATTERY_CHARGING, BST_UNCHECKED),
    List(IDC_BC_DCP, kPins, 3, false),
    List(IDC_BC_CDP, kPins, 2, false),
    List(IDC_BC_SDP, kPins, 1, false),
    List(IDC_BC_DEFAULT, kPins, 0, false),
    Edit(IDC_BINTERVAL, u"9", false),
    Button(IDC_DISABLE_CHIP_POWERDOWN, BST_UNCHECKED, false, false),
    Button(IDC_KEEP_FIFO_CLOCK_ON, BST_UNCHECKED, false, false),
    PushButton(IDC_RANDOMIZE),
    PushButton(IDC_HELP_BUTTON),
    PushButton(IDC_WRITE_CONFIGURATION),
    PushButton(IDC_READ_CONFIGURATION),
    PushButton(IDC_ERASE_CONFIGURATION),
};

TEST_F(MainDialog, EveryControlHoldsItsDefaultAfterInitialisation) {
  std::vector<std::string> wrong;
  HWND focused = nullptr;
  HWND firstCheck = nullptr;
  Run([&](HWND dialog) {
    for (const Default& d : kDefaults) {
      const std::string name = "control " + std::to_string(d.id);
      HWND control = GetDlgItem(dialog, d.id);
      if (!control) {
        wrong.push_back(name + " missing");
        continue;
      }
      if (d.text && vxui::testing::WindowText(control) != *d.text) wrong.push_back(name + " text " + vxplat::ToUtf8(vxui::testing::WindowText(control)));
      if (d.check && SendMessageW(control, BM_GETCHECK, 0, 0) != *d.check) wrong.push_back(name + " check");
      if (!d.entries.empty()) {
        std::vector<std::u16string> entries;
        const LRESULT count = SendMessageW(control, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
          std::u16string entry(static_cast<std::size_t>(SendMessageW(control, CB_GETLBTEXTLEN, i, 0)), u'\0');
          entry.push_back(0);
          entry.resize(static_cast<std::size_t>(SendMessageW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()))));
          entries.push_back(entry);
        }
        if (entries != d.entries) wrong.push_back(name + " entries");
        if (SendMessageW(control, CB_GETCURSEL, 0, 0) != d.selected) wrong.push_back(name + " selection");
      }
      if ((SendMessageW(control, WM_VX_ISENABLED, 0, 0) != 0) != d.enabled) wrong.push_back(name + " enabled");
      if ((SendMessageW(control, WM_VX_ISVISIBLE, 0, 0) != 0) != d.visible) wrong.push_back(name + " visible");
    }
    focused = vxui::testing::FocusedControl(dialog);
    firstCheck = GetDlgItem(dialog, IDC_NOTIFY_CH1);
    EXPECT_EQ(vxui::testing::WindowText(dialog), vxplat::FromUtf8(kCaption));
  });
  EXPECT_EQ(wrong, std::vector<std::string>{});
  EXPECT_EQ(focused, firstCheck);
}

TEST_F(MainDialog, TheBannerGoesToTheFileAndTheConsoleAndOnlyTheCaptionLineToThePane) {
  vxtest::StdoutCapture console;
  std::u16string pane;
  Run([&](HWND dialog) { pane = vxui::testing::WindowText(GetDlgItem(dialog, IDC_LOG_PANE)); });
  const std::string rule = " " + std::string(60, '-');
  const std::string started = "| Started 03  07 2026 09:05:04";
  const std::regex built(R"(\| Built   [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2})");

  const std::string file = vxtest::ReadFile("VexorChipConfigurationProg.log");
  // Text mode on disk: every "\n" becomes "\r\n", so a line ends "\r\r\n".
  const std::string stamp = "[2026-03-07 09:05:04:012][" + vxplat::ToUtf8(vxplat::Format(u"%06u", GetCurrentThreadId())) + "] ";
  const std::smatch::size_type builtAt = rule.size() + 3 + std::string("| ").size() + std::string(kCaption).size() + 3;
  ASSERT_GT(file.size(), builtAt);
  const std::string builtLine = file.substr(builtAt, file.find('\r', builtAt) - builtAt);
  EXPECT_TRUE(std::regex_match(builtLine, built)) << builtLine;
  EXPECT_EQ(file, rule + "\r\r\n| " + kCaption + "\r\r\n" + builtLine + "\r\r\n" + started + "\r\r\n" + rule +
                      "\r\n\r\r\n" + stamp + kCaption + "\r\n\r\r\n");

  EXPECT_EQ(console.Text(), rule + "\r\n| " + kCaption + "\r\n" + builtLine + "\r\n" + started + "\r\n" + rule + "\n\r\n");
  EXPECT_EQ(pane, vxplat::FromUtf8(kCaption) + u"\r\n\r\n");
}

TEST_F(MainDialog, EscTheCloseBoxAndEnterEndItWhileEnterOnAFocusedPushButtonClicksIt) {
  struct Case {
    const char* name;
    int control;  // 0: the close box; -1: whatever has the focus at the start
    Key key;
    INT_PTR result;
  };
  const Case cases[] = {
      {"Esc at the start", -1, Key::Escape, IDCANCEL},
      {"Enter at the start", -1, Key::Enter, IDOK},
      {"Enter in an edit", IDC_SERIAL_NUMBER, Key::Enter, IDOK},
      {"Enter in a list", IDC_FIFO_MODE, Key::Enter, IDOK},
      {"Enter in the log pane", IDC_LOG_PANE, Key::Enter, IDOK},
      {"close box", 0, Key::Enter, IDCANCEL},
      {"Enter on Help", IDC_HELP_BUTTON, Key::Enter, kNotEnded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WPARAM> notifications;
    vxui::testing::ObserveNotifications([&](HWND, WPARAM w, LPARAM) { notifications.push_back(w); });
    const INT_PTR result = Run([&](HWND dialog) {
      if (c.control == 0) {
        vxui::testing::ClickCloseBox(dialog);
      } else {
        HWND target = c.control < 0 ? vxui::testing::FocusedControl(dialog) : GetDlgItem(dialog, c.control);
        vxui::testing::Press(target, c.key);
      }
    });
    EXPECT_EQ(result, c.result);
    const std::vector<WPARAM> clicked =
        c.result == kNotEnded ? std::vector<WPARAM>{MAKEWPARAM(IDC_HELP_BUTTON, BN_CLICKED)} : std::vector<WPARAM>{};
    EXPECT_EQ(notifications, clicked);
    delete g_pLogger;
    g_pLogger = nullptr;
  }
}

TEST_F(MainDialog, OnlyTheUsersOwnClicksAndPicksRaiseNotifications) {
  std::vector<std::pair<int, int>> seen;  // (control, code)
  vxui::testing::ObserveNotifications([&](HWND, WPARAM w, LPARAM) { seen.emplace_back(LOWORD(w), HIWORD(w)); });
  std::vector<std::pair<int, int>> afterProgramChanges;
  LRESULT busAfter = -1;
  LRESULT selfAfter = -1;
  Run([&](HWND dialog) {
    // The program's own changes, as the other parts of the dialog make them.
    SendMessageW(GetDlgItem(dialog, IDC_BATTERY_CHARGING), BM_SETCHECK, BST_CHECKED, 0);
    SendMessageW(GetDlgItem(dialog, IDC_FIFO_MODE), CB_SETCURSEL, 0, 0);
    SendMessageW(GetDlgItem(dialog, IDC_CHANNEL_CONFIG), CB_SETCURSEL, 2, 0);
    SendMessageW(GetDlgItem(dialog, IDC_SERIAL_NUMBER), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"ABC"));
    SendMessageW(GetDlgItem(dialog, IDC_BC_DCP), WM_VX_ENABLE, TRUE, 0);
    afterProgramChanges = seen;

    vxui::testing::Click(GetDlgItem(dialog, IDC_IGNORE_SESSION_UNDERRUN));
    vxui::testing::Pick(GetDlgItem(dialog, IDC_FIFO_MODE), 1);
    vxui::testing::Pick(GetDlgItem(dialog, IDC_CHANNEL_CONFIG), 4);
    vxui::testing::Click(GetDlgItem(dialog, IDC_BUS_POWERED));
    busAfter = SendMessageW(GetDlgItem(dialog, IDC_BUS_POWERED), BM_GETCHECK, 0, 0);
    selfAfter = SendMessageW(GetDlgItem(dialog, IDC_SELF_POWERED), BM_GETCHECK, 0, 0);
  });
  EXPECT_EQ(afterProgramChanges, (std::vector<std::pair<int, int>>{}));  // initialisation included
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{IDC_IGNORE_SESSION_UNDERRUN, BN_CLICKED},
                                                    {IDC_FIFO_MODE, CBN_SELCHANGE},
                                                    {IDC_CHANNEL_CONFIG, CBN_SELCHANGE},
                                                    {IDC_BUS_POWERED, BN_CLICKED}}));
  EXPECT_EQ(busAfter, BST_CHECKED);  // the click moved the radio check between the two
  EXPECT_EQ(selfAfter, BST_UNCHECKED);
}

// The dialog's message map, in its order: message, notification code, control.
class MapPeek : public COrvandelDlg {
 public:
  static const AFX_MSGMAP* Map() { return GetThisMessageMap(); }
};

TEST(MainDialogMap, FifteenEntriesInOrderChainedToTheDialogBase) {
  std::vector<std::tuple<UINT, UINT, UINT>> rows;
  const AFX_MSGMAP* map = MapPeek::Map();
  for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
    rows.emplace_back(e->nMessage, e->nMessage == WM_COMMAND ? e->nCode : 0, e->nMessage == WM_COMMAND ? e->nID : 0);
  const std::vector<std::tuple<UINT, UINT, UINT>> expected = {
      {WM_SYSCOMMAND, 0, 0},
      {WM_PAINT, 0, 0},
      {WM_QUERYDRAGICON, 0, 0},
      {WM_COMMAND, BN_CLICKED, IDC_WRITE_CONFIGURATION},
      {WM_COMMAND, BN_CLICKED, IDC_READ_CONFIGURATION},
      {WM_COMMAND, BN_CLICKED, IDC_ERASE_CONFIGURATION},
      {WM_COMMAND, BN_CLICKED, IDC_HELP_BUTTON},
      {WM_COMMAND, BN_CLICKED, IDC_RANDOMIZE},
      {WM_COMMAND, BN_CLICKED, IDC_BATTERY_CHARGING},
      {WM_COMMAND, CBN_SELCHANGE, IDC_FIFO_MODE},
      {WM_COMMAND, BN_CLICKED, IDC_DISABLE_CHIP_POWERDOWN},
      {WM_COMMAND, CBN_SELCHANGE, IDC_CHANNEL_CONFIG},
      {WM_COMMAND, BN_CLICKED, IDC_IGNORE_SESSION_UNDERRUN},
      {WM_COMMAND, BN_CLICKED, IDC_BUS_POWERED},
      {WM_COMMAND, BN_CLICKED, IDC_SELF_POWERED},
  };
  EXPECT_EQ(rows, expected);
  ASSERT_NE(map->pfnGetBaseMap, nullptr);
  EXPECT_EQ(map->pfnGetBaseMap()->lpEntries[0].pfn, nullptr);  // CDialogEx adds nothing; CDialog takes IDOK
  EXPECT_EQ(map->pfnGetBaseMap()->pfnGetBaseMap()->lpEntries[0].nID, static_cast<UINT>(IDOK));
}

TEST(MainDialogTemplate, SixtyThreeControlsWithUniqueIdsEachInsideItsGroupBox) {
  const vxui::DialogTemplate& t = MainDialogTemplate();
  ASSERT_EQ(t.controls.size(), 63u);
  EXPECT_EQ(std::u16string(t.caption), vxplat::FromUtf8(kCaption));
  EXPECT_EQ(t.cx, 639);
  EXPECT_EQ(t.cy, 345);
  EXPECT_TRUE(t.style & WS_MINIMIZEBOX);
  EXPECT_FALSE(t.style & (WS_MAXIMIZEBOX | WS_THICKFRAME));
  std::vector<int> ids;
  const vxui::DialogUnitScale units{4, 8};  // one pixel per dialog unit
  for (const vxui::DialogControl& c : t.controls) {
    SCOPED_TRACE(c.id);
    if (c.id != IDC_STATIC) ids.push_back(c.id);
    EXPECT_TRUE(c.style & WS_CHILD);
    EXPECT_TRUE(c.style & WS_VISIBLE);
    if (!c.group) continue;
    const auto box = std::find_if(t.controls.begin(), t.controls.end(), [&](const vxui::DialogControl& g) {
      return g.kind == vxui::ControlKind::GroupBox && std::u16string(g.text) == c.group;
    });
    ASSERT_NE(box, t.controls.end());
    const RECT inner = vxui::ControlRect(units, c);
    const RECT outer = vxui::ControlRect(units, *box);
    EXPECT_TRUE(inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
                inner.bottom <= outer.bottom);
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
  EXPECT_EQ(ids.size(), 41u);
}

TEST(ProgramIcon, FourSquareImagesOf32BitPixels) {
  const auto images = ProgramIconImages();
  ASSERT_EQ(images.size(), 4u);
  const int sizes[] = {16, 32, 48, 64};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(images[i].size, sizes[i]);
    ASSERT_EQ(images[i].argb.size(), static_cast<std::size_t>(sizes[i] * sizes[i]));
    const auto opaque = std::count_if(images[i].argb.begin(), images[i].argb.end(), [](auto p) { return (p >> 24) == 0xFF; });
    EXPECT_GT(opaque, sizes[i] * sizes[i] / 3);  // a picture, not an empty image
    EXPECT_LT(opaque, sizes[i] * sizes[i]);      // with a transparent surround
  }
}

TEST_F(MainDialog, MinimisedItDrawsItsIconCentredByTheFormula) {
  vxui::testing::Image normal;
  vxui::testing::Image minimised;
  RECT client{};
  HCURSOR dragIcon = nullptr;
  Run([&](HWND dialog) {
    normal = vxui::testing::RenderDialogOnly(dialog);
    SendMessageW(dialog, WM_VX_SHOW, SW_MINIMIZE, 0);
    GetClientRect(dialog, &client);
    minimised = vxui::testing::RenderDialogOnly(dialog);
    dragIcon = reinterpret_cast<HCURSOR>(SendMessageW(dialog, WM_QUERYDRAGICON, 0, 0));
  });
  EXPECT_EQ(dragIcon, LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(IDI_MAIN_ICON)));
  EXPECT_NE(dragIcon, nullptr);
  ASSERT_GT(normal.width, 0);
  EXPECT_TRUE(std::all_of(normal.argb.begin(), normal.argb.end(), [](auto p) { return p == 0; }));  // nothing of its own

  ASSERT_EQ(minimised.width, client.right);
  const int x = (client.right - 32 + 1) / 2;
  const int y = (client.bottom - 32 + 1) / 2;
  const auto images = ProgramIconImages();
  const auto& icon = images[1].argb;  // the 32-pixel image
  const std::uint32_t background = minimised.At(0, 0);
  EXPECT_EQ(background >> 24, 0xFFu);  // the background was erased
  int mismatches = 0;
  for (int row = 0; row < minimised.height; ++row) {
    for (int col = 0; col < minimised.width; ++col) {
      const bool inside = col >= x && col < x + 32 && row >= y && row < y + 32;
      const std::uint32_t want = inside && (icon[(row - y) * 32 + (col - x)] >> 24) == 0xFF ? icon[(row - y) * 32 + (col - x)] : background;
      if (minimised.At(col, row) != want) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST_F(MainDialog, AtScaleOneItIsAboutAsLargeAsOnItsOwnPlatformAndEveryTextFits) {
  RECT client{};
  std::vector<std::string> clipped;
  Run([&](HWND dialog) {
    GetClientRect(dialog, &client);
    clipped = vxui::testing::TextsThatDoNotFit(dialog);
  });
  // 639 x 345 dialog units in the template font's base units, 6 x 13 at 96 dpi, make 959 x 561
  // pixels; with its frame the dialog must fit a 1024 x 768 screen.
  EXPECT_GE(client.right, 930);
  EXPECT_LE(client.right, 1000);
  EXPECT_GE(client.bottom, 545);
  EXPECT_LE(client.bottom, 600);
  EXPECT_EQ(clipped, std::vector<std::string>{});
}

TEST_F(MainDialog, ScreenshotOfTheDialog) {
  const std::filesystem::path artifacts = VX_ARTIFACT_DIR;
  std::filesystem::create_directories(artifacts);
  const std::string path = (artifacts / "main_dialog.png").string();
  std::filesystem::remove(path);
  bool saved = false;
  RECT logPane{};
  RECT write{};
  Run([&](HWND dialog) {
    saved = vxui::testing::SaveScreenshot(dialog, path);
    logPane = vxui::testing::ControlRectangle(GetDlgItem(dialog, IDC_LOG_PANE));
    write = vxui::testing::ControlRectangle(GetDlgItem(dialog, IDC_WRITE_CONFIGURATION));
  });
  EXPECT_TRUE(saved);
  EXPECT_TRUE(std::filesystem::exists(path));
  // The log pane (412,10 204x294) ends above the operation buttons (y 311).
  EXPECT_LT(logPane.bottom, write.top);
  EXPECT_GT(logPane.right, write.right);
}

// Frame lines at the desktop's scales (125 %, 150 %, ...), where a control's edges fall between
// device pixels: every frame line of the group boxes, the log pane, the edits, the lists and the
// push buttons must show along its whole length on the device pixels the control takes.

// A line's pixel differs from the dialog's background by this much in a channel, at least; the
// white of an edit, the shades of a button's face and a disabled control's greys differ less.
constexpr int kClearly = 40;

bool ShowsLine(std::uint32_t pixel, std::uint32_t background) {
  for (const int shift : {0, 8, 16}) {
    const int channel = static_cast<int>((pixel >> shift) & 0xFF);
    if (std::abs(channel - static_cast<int>((background >> shift) & 0xFF)) >= kClearly) return true;
  }
  return false;
}

// One side of a frame in the picture: the pixels along it from `from` to `to` (less the `gap`, a
// title's), each of which must show the line in one of the pixels `near` to `far` across it.
struct Side {
  const char* name;
  bool vertical;
  int from, to;
  int near, far;
  std::pair<int, int> gap{0, 0};
};

// How many pixels along the side show no line.
int PixelsWithoutLine(const vxui::testing::Image& image, std::uint32_t background, const Side& side) {
  int missing = 0;
  for (int along = side.from; along < side.to; ++along) {
    if (along >= side.gap.first && along < side.gap.second) continue;
    bool shown = false;
    for (int across = side.near; across <= side.far && !shown; ++across)
      shown = ShowsLine(side.vertical ? image.At(across, along) : image.At(along, across), background);
    if (!shown) ++missing;
  }
  return missing;
}

// Each frame line of the dialog that its picture does not show whole, as "control: side line, n of
// m pixels missing"; empty when all are whole. A line is looked for on the two device pixels inside
// the control's edge (the edge scaled and rounded, as the toolkit gives the control its pixels);
// a group box's top line anywhere within its title's height, left and right of the title. The
// corners, rounded in some styles, are left out.
std::vector<std::string> FrameLinesNotWhole(HWND dialog) {
  const vxui::testing::DevicePicture picture = vxui::testing::PictureInDevicePixels(dialog);
  const vxui::testing::Image& image = picture.image;
  const auto device = [&](LONG logical) { return static_cast<int>(std::lround(logical * picture.scale)); };
  const std::uint32_t background = image.At(0, 0);  // no control stands at the dialog's corner
  const std::vector<HWND> controls = vxui::testing::Controls(dialog);
  const auto rows = MainDialogTemplate().controls;
  if (controls.size() != rows.size()) return {"the dialog has " + std::to_string(controls.size()) + " controls"};

  std::vector<std::string> notWhole;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const vxui::DialogControl& row = rows[i];
    const bool framed = row.kind == vxui::ControlKind::GroupBox || row.kind == vxui::ControlKind::DropDownList ||
                        row.kind == vxui::ControlKind::PushButton ||
                        (row.kind == vxui::ControlKind::RichEdit && (row.style & WS_BORDER));
    if (!framed) continue;
    const RECT r = vxui::testing::ControlRectangle(controls[i]);
    const int left = device(r.left), top = device(r.top), right = device(r.right), bottom = device(r.bottom);
    const int corner = device(3);
    std::vector<Side> sides;
    int sidesFrom = top + corner;
    if (row.kind == vxui::ControlKind::GroupBox) {
      const RECT title = vxui::testing::TitleRectangle(controls[i]);
      const LONG slack = title.bottom - title.top;
      sides.push_back({"top", false, left + corner, right - corner, device(title.top), device(title.bottom) - 1,
                       {device(title.left - slack), device(title.right + slack)}});
      sidesFrom = device(title.bottom);
    } else {
      sides.push_back({"top", false, left + corner, right - corner, top, top + 1});
    }
    sides.push_back({"left", true, sidesFrom, bottom - corner, left, left + 1});
    sides.push_back({"right", true, sidesFrom, bottom - corner, right - 2, right - 1});
    sides.push_back({"bottom", false, left + corner, right - corner, bottom - 2, bottom - 1});

    const std::string name = row.text ? vxplat::ToUtf8(row.text) : "control " + std::to_string(row.id);
    for (const Side& side : sides) {
      const int length = side.to - side.from - std::max(0, std::min(side.to, side.gap.second) - std::max(side.from, side.gap.first));
      if (const int missing = PixelsWithoutLine(image, background, side))
        notWhole.push_back(name + ": " + side.name + " line, " + std::to_string(missing) + " of " + std::to_string(length) +
                           " pixels missing");
    }
  }
  return notWhole;
}

// In the child: the dialog at `scale`, its frame lines not shown whole on standard error; ends with
// status 0 when there are none. QT_SCALE_FACTOR counts only before the toolkit starts, so each
// scale takes a process of its own, started afresh.
[[noreturn]] void CheckFrameLinesAt(const char* scale) {
  setenv("QT_SCALE_FACTOR", scale, 1);
  vxui::testing::InitToolkit();
  std::vector<std::string> notWhole;
  {
    vxtest::ScratchDirectory directory;  // the log file lands here
    COrvandelDlg dialog;
    vxui::testing::RunWhenShown([&](HWND hwnd) { notWhole = FrameLinesNotWhole(hwnd); });
    dialog.DoModal();
    dialog.WaitForWorkers();
    delete g_pLogger;
    g_pLogger = nullptr;
  }
  for (const std::string& line : notWhole) std::cerr << line << '\n';
  std::_Exit(notWhole.empty() ? 0 : 1);
}

class MainDialogFramesDeathTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MainDialogFramesDeathTest, EveryFrameLineIsDrawnWholeOnTheControlsDevicePixels) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(CheckFrameLinesAt(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(DesktopScales, MainDialogFramesDeathTest, ::testing::Values("1", "1.25", "1.5", "1.75", "2"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return "x" + name;
                         });

}  // namespace
