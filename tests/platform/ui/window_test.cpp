// The window table: ids, kinds, parents, destruction and what a stale handle gives.
#include "platform/ui/window.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/messages.h"
#include "platform/ui/send_message.h"
#include "platform/win32/last_error.h"

namespace {

// Builds a handler that ignores its message and returns a fixed value, so a send's result shows
// which window's handler ran.
vxui::MessageHandler Answer(LRESULT value) {
  return [value](UINT, WPARAM, LPARAM) { return value; };
}

}  // namespace

// Builds a dialog with two children and checks that GetDlgItem finds a child by id only under the
// given parent, and gives null for an id no child has.
TEST(Window, DialogWithControls) {
  const std::size_t before = vxui::WindowCount();
  HWND dialog = vxui::CreateWindowHandle(u"Dialog", 102, Answer(1));
  HWND pane = vxui::CreateWindowHandle(u"RichEdit20W", 1040, Answer(2), dialog);
  HWND button = vxui::CreateWindowHandle(u"Button", 1001, Answer(3), dialog);
  ASSERT_NE(dialog, nullptr);
  EXPECT_NE(pane, dialog);
  EXPECT_NE(button, pane);
  EXPECT_EQ(vxui::WindowCount(), before + 3);

  EXPECT_EQ(GetDlgCtrlID(pane), 1040);
  EXPECT_EQ(vxui::GetWindowKind(pane), u"RichEdit20W");
  EXPECT_EQ(vxui::GetWindowKind(button), u"Button");
  EXPECT_EQ(GetParent(button), dialog);
  EXPECT_EQ(GetParent(dialog), nullptr);
  EXPECT_EQ(GetDlgItem(dialog, 1001), button);
  EXPECT_EQ(GetDlgItem(dialog, 1040), pane);
  EXPECT_EQ(GetDlgItem(dialog, 999), nullptr);
  EXPECT_EQ(vxui::GetWindowThread(pane), std::this_thread::get_id());
  // The button's handler was built by Answer(3), so 3 shows the send reached that window's own
  // handler.
  EXPECT_EQ(SendMessageW(button, BM_GETCHECK, 0, 0), 3);

  // Destroying the dialog takes its controls with it; the stale handles stay harmless.
  EXPECT_TRUE(vxui::DestroyWindowHandle(dialog));
  EXPECT_EQ(vxui::WindowCount(), before);
  for (HWND gone : {dialog, pane, button}) {
    EXPECT_FALSE(IsWindow(gone));
    // The last error is cleared first, so the check below sees what the failed send set and not a
    // value left by an earlier call.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(SendMessageW(gone, BM_GETCHECK, 0, 0), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetDlgCtrlID(gone), 0);
    EXPECT_EQ(vxui::GetWindowKind(gone), u"");
  }
  // A second destroy of an already destroyed handle fails instead of succeeding again.
  EXPECT_FALSE(vxui::DestroyWindowHandle(dialog));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);

  // A new window never takes a handle value that was given out before.
  HWND next = vxui::CreateWindowHandle(u"Button", 1001, Answer(4));
  EXPECT_NE(next, dialog);
  EXPECT_NE(next, pane);
  EXPECT_NE(next, button);
  EXPECT_TRUE(vxui::DestroyWindowHandle(next));
}

TEST(Window, UnknownHandlesFailQuietly) {
  // Null, a small value and an arbitrary pointer-sized value, none of which the table holds; every
  // call on them gives its empty answer.
  const HWND bogus[] = {nullptr, reinterpret_cast<HWND>(0x1), reinterpret_cast<HWND>(0xDEADBEE0)};
  for (HWND hwnd : bogus) {
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0), 0);
    // The 77 shows that a failed timed send writes zero into its result instead of leaving the old
    // value.
    DWORD_PTR result = 77;
    EXPECT_EQ(SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 100, &result), 0);
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(GetParent(hwnd), nullptr);
  }
  EXPECT_EQ(GetDlgItem(nullptr, 0), nullptr);
}

TEST(Window, OnlyTheOwningThreadDestroysIt) {
  HWND hwnd = vxui::CreateWindowHandle(u"Button", 7, Answer(0));
  BOOL destroyed = TRUE;
  DWORD error = 0;
  // The destroy runs on a thread that did not create the window, so it fails with access denied
  // and the window stays until the creating thread destroys it at the end.
  std::thread([&] {
    destroyed = vxui::DestroyWindowHandle(hwnd);
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_TRUE(vxui::DestroyWindowHandle(hwnd));
}

TEST(Window, HandlerMayDestroyItsOwnWindow) {
  HWND hwnd = nullptr;
  int calls = 0;
  hwnd = vxui::CreateWindowHandle(u"Button", 7, [&](UINT, WPARAM, LPARAM) -> LRESULT {
    ++calls;
    vxui::DestroyWindowHandle(hwnd);
    return 5;  // the handler object must still be alive here
  });
  // The handler destroys its own window mid-call, yet its 5 still comes back; the second send
  // finds the handle stale and returns 0, so the handler runs once.
  EXPECT_EQ(SendMessageW(hwnd, WM_COMMAND, 0, 0), 5);
  EXPECT_EQ(SendMessageW(hwnd, WM_COMMAND, 0, 0), 0);
  EXPECT_EQ(calls, 1);
}
