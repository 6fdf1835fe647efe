// Messages across threads: a window owned by a dispatcher's thread, reached from the test thread
// and from workers. A busy owner is a task that blocks on a latch until the test has seen the
// sender's call return; no test sleeps to wait for another thread.
#include "platform/ui/send_message.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <thread>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/thread_dispatcher.h"
#include "platform/ui/window.h"
#include "platform/win32/last_error.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A window on the dispatcher's thread that counts its calls and answers wparam + 1.
class CrossThread : public ::testing::Test {
 protected:
  void SetUp() override {
    owner.RunOnOwner([this] {
      pane = vxui::CreateWindowHandle(u"RichEdit20W", 1040, [this](UINT, WPARAM wparam, LPARAM) -> LRESULT {
        ++calls;
        ranOn = std::this_thread::get_id();
        return static_cast<LRESULT>(wparam) + 1;
      });
    });
  }
  void TearDown() override {
    owner.RunOnOwner([this] { vxui::DestroyWindowHandle(pane); });
  }
  // Keeps the owner busy, from the moment this returns, until `release` is counted down.
  void MakeOwnerBusy(std::latch& release) {
    std::latch started(1);
    owner.Post([&release, &started] {
      started.count_down();
      release.wait();
    });
    started.wait();
  }
  int Calls() {
    int n = 0;
    owner.RunOnOwner([&] { n = calls; });  // also serves everything queued before
    return n;
  }

  vxui::ThreadDispatcher owner;
  HWND pane = nullptr;
  int calls = 0;  // touched on the owner's thread only
  std::thread::id ranOn;
};

}  // namespace

TEST_F(CrossThread, SendRunsOnTheOwningThreadAndReturnsTheResult) {
  EXPECT_EQ(SendMessageW(pane, WM_GETTEXTLENGTH, 41, 0), 42);
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutW(pane, WM_GETTEXTLENGTH, 9, 0, SMTO_NORMAL, 100, &result), 0);
  EXPECT_EQ(result, 10u);
  EXPECT_NE(SendMessageTimeoutW(pane, WM_GETTEXTLENGTH, 9, 0, SMTO_NORMAL, 100, nullptr), 0);
  EXPECT_EQ(Calls(), 3);
  owner.RunOnOwner([&] { EXPECT_EQ(ranOn, std::this_thread::get_id()); });
  EXPECT_NE(ranOn, std::this_thread::get_id());

  // Any call can be run on the owning thread the same way.
  auto onOwner = [&]() -> LRESULT { return std::this_thread::get_id() == owner.OwnerThread() ? 1 : 0; };
  LRESULT value = 0;
  EXPECT_EQ(owner.Invoke(onOwner, INFINITE, &value), vxui::CallStatus::Done);
  EXPECT_EQ(value, 1);
}

// Any call can be carried out where a window's messages are, with the same refusals.
TEST_F(CrossThread, ACallForAWindowRunsOnItsThreadAndNotOnceRefused) {
  std::thread::id ranOn;
  auto note = [](void* c) { *static_cast<std::thread::id*>(c) = std::this_thread::get_id(); };
  EXPECT_TRUE(vxui::CallOnWindowThread(pane, note, &ranOn));
  EXPECT_EQ(ranOn, owner.OwnerThread());
  owner.Close();
  ranOn = {};
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(vxui::CallOnWindowThread(pane, note, &ranOn));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(ranOn, std::thread::id{});
  owner.RunOnOwner([&] { EXPECT_TRUE(vxui::CallOnWindowThread(pane, note, &ranOn)); });  // its own thread: at once
  EXPECT_EQ(ranOn, owner.OwnerThread());
}

TEST_F(CrossThread, OwnerSendsToItsOwnWindowDirectlyEvenWhenClosed) {
  owner.Close();
  owner.RunOnOwner([&] {
    EXPECT_EQ(SendMessageW(pane, WM_GETTEXTLENGTH, 1, 0), 2);
    DWORD_PTR result = 0;
    EXPECT_NE(SendMessageTimeoutW(pane, WM_GETTEXTLENGTH, 2, 0, SMTO_NORMAL, 0, &result), 0);
    EXPECT_EQ(result, 3u);
  });
}

TEST_F(CrossThread, RequestNotTakenInTimeIsDroppedAndNeverRunsLate) {
  std::latch release(1);
  MakeOwnerBusy(release);
  WCHAR callerBuffer[8] = u"line";  // what a late run would read after the caller moved on
  DWORD_PTR result = 99;
  SetLastError(ERROR_SUCCESS);
  const auto start = Clock::now();
  const LRESULT sent = SendMessageTimeoutW(pane, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(callerBuffer),
                                           SMTO_NORMAL, 100, &result);
  const auto waited = Clock::now() - start;
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(result, 0u);
  EXPECT_GE(waited, 100ms);
  release.count_down();
  EXPECT_EQ(Calls(), 0);
  // The window still works for requests that arrive while it is served.
  EXPECT_EQ(SendMessageW(pane, WM_GETTEXTLENGTH, 0, 0), 1);
}

TEST_F(CrossThread, HandlerStartedInTimeIsWaitedForToItsEnd) {
  // Long enough for an idle owner to take the request on a loaded machine under a sanitizer.
  constexpr UINT kTimeoutMs = 1000;
  std::atomic<bool> finished{false};
  HWND slow = nullptr;
  owner.RunOnOwner([&] {
    slow = vxui::CreateWindowHandle(u"RichEdit20W", 1041, [&](UINT, WPARAM, LPARAM) -> LRESULT {
      // Outlast the sender's time-out (its deadline was set before this request was queued).
      std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(kTimeoutMs));
      finished = true;
      return 7;
    });
  });
  DWORD_PTR result = 0;
  EXPECT_NE(SendMessageTimeoutW(slow, WM_GETTEXT, 0, 0, SMTO_NORMAL, kTimeoutMs, &result), 0);
  EXPECT_TRUE(finished);
  EXPECT_EQ(result, 7u);
  owner.RunOnOwner([&] { vxui::DestroyWindowHandle(slow); });
}

TEST_F(CrossThread, ClosingWakesWaitersAndRefusesNewRequests) {
  std::latch release(1);
  MakeOwnerBusy(release);
  LRESULT waiting = -1;
  DWORD error = 0;
  std::thread sender([&] {
    waiting = SendMessageW(pane, WM_GETTEXTLENGTH, 5, 0);  // no time-out: only closing ends it
    error = GetLastError();
  });
  owner.WaitUntilRequestQueued();
  owner.Close();
  sender.join();
  EXPECT_EQ(waiting, 0);
  EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_TRUE(owner.IsClosed());

  const auto start = Clock::now();
  EXPECT_EQ(SendMessageW(pane, WM_GETTEXTLENGTH, 5, 0), 0);
  EXPECT_EQ(SendMessageTimeoutW(pane, WM_GETTEXTLENGTH, 5, 0, SMTO_NORMAL, 100, nullptr), 0);
  EXPECT_LT(Clock::now() - start, 100ms);  // refused at once, not after the time-out
  release.count_down();
  EXPECT_EQ(Calls(), 0);
}

TEST_F(CrossThread, WindowDestroyedWhileTheMessageWaitedIsNotCalled) {
  std::latch started(1), release(1);
  owner.Post([&] {
    started.count_down();
    release.wait();
    vxui::DestroyWindowHandle(pane);
    owner.DeliverPending();
  });
  started.wait();
  LRESULT sent = -1;
  DWORD error = 0;
  std::thread sender([&] {
    sent = SendMessageW(pane, WM_GETTEXTLENGTH, 5, 0);
    error = GetLastError();
  });
  owner.WaitUntilRequestQueued();
  release.count_down();
  sender.join();
  EXPECT_EQ(sent, 0);
  EXPECT_EQ(error, ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(Calls(), 0);
}

// A dispatcher's minimum time-out stands in for every shorter one: a request whose own time-out
// (none here) has run out is still served when the owner comes back within the minimum, and one
// that the owner never takes still fails once the minimum has run out.
TEST(MinimumTimeOut, LengthensShorterTimeOutsAndStillEndsTheWait) {
  struct Case {
    DWORD minimumMs;
    bool ownerComesBack;  // once the request waits
  };
  for (const Case c : {Case{60000, true}, Case{100, false}}) {
    SCOPED_TRACE(c.minimumMs);
    vxui::ThreadDispatcher owner(c.minimumMs);
    HWND pane = nullptr;
    owner.RunOnOwner([&] {
      pane = vxui::CreateWindowHandle(u"RichEdit20W", 1040, [](UINT, WPARAM wparam, LPARAM) -> LRESULT {
        return static_cast<LRESULT>(wparam) + 1;
      });
    });
    std::latch started(1), release(1);
    owner.Post([&] {
      started.count_down();
      release.wait();
    });
    started.wait();
    LRESULT sent = -1;
    DWORD_PTR result = 0;
    DWORD error = 0;
    Clock::duration waited{};
    std::thread sender([&] {
      const auto start = Clock::now();
      sent = SendMessageTimeoutW(pane, WM_GETTEXTLENGTH, 4, 0, SMTO_NORMAL, 0, &result);
      waited = Clock::now() - start;
      error = GetLastError();
    });
    if (c.ownerComesBack) {
      owner.WaitUntilRequestQueued();
      release.count_down();
      sender.join();
      EXPECT_NE(sent, 0);
      EXPECT_EQ(result, 5u);
    } else {
      sender.join();
      release.count_down();
      EXPECT_EQ(sent, 0);
      EXPECT_EQ(error, ERROR_TIMEOUT);
      EXPECT_GE(waited, std::chrono::milliseconds(c.minimumMs));
    }
    owner.RunOnOwner([&] { vxui::DestroyWindowHandle(pane); });
  }
}

TEST(SendMessage, WindowOfAThreadWithoutDispatcherIsReachedOnlyThere) {
  HWND hwnd = nullptr;
  std::latch created(1), done(1);
  std::thread plain([&] {
    hwnd = vxui::CreateWindowHandle(u"Button", 1, [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
    created.count_down();
    done.wait();
    vxui::DestroyThreadWindows();
  });
  created.wait();
  EXPECT_EQ(SendMessageW(hwnd, BM_GETCHECK, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  done.count_down();
  plain.join();
  EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(CrossThread, ManySendersAreServedOneAtATime) {
  constexpr int kThreads = 8, kEach = 200;
  std::atomic<int> inside{0}, overlaps{0}, wrong{0};
  HWND counter = nullptr;
  owner.RunOnOwner([&] {
    counter = vxui::CreateWindowHandle(u"ComboBox", 1002, [&](UINT, WPARAM wparam, LPARAM) -> LRESULT {
      if (inside.fetch_add(1) != 0) ++overlaps;
      inside.fetch_sub(1);
      return static_cast<LRESULT>(wparam) * 2;
    });
  });
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const auto w = static_cast<WPARAM>(t * kEach + i);
        if (SendMessageW(counter, CB_GETCURSEL, w, 0) != static_cast<LRESULT>(w * 2)) ++wrong;
      }
    });
  }
  for (auto& s : senders) s.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(overlaps, 0);
  owner.RunOnOwner([&] { vxui::DestroyWindowHandle(counter); });
}

TEST(ThreadDispatcher, EndingTheThreadDestroysItsWindows) {
  const std::size_t before = vxui::WindowCount();
  HWND hwnd = nullptr;
  {
    vxui::ThreadDispatcher owner;
    owner.RunOnOwner([&] { hwnd = vxui::CreateWindowHandle(u"Dialog", 102, nullptr); });
    EXPECT_TRUE(IsWindow(hwnd));
  }
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(vxui::WindowCount(), before);
}
