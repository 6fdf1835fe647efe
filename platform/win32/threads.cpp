/*
 * Each started thread gets a ThreadObject behind its handle; the thread marks it finished when its
 * routine returns, which WaitForSingleObject reports as WAIT_OBJECT_0, and a countdown makes
 * chosen starts fail.
 */
#include "platform/win32/threads.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win32/handles.h"
#include "platform/win32/last_error.h"

namespace {

std::atomic<unsigned> g_failStarts{0};

class ThreadObject final : public vxplat::KernelObject {
 public:
  DWORD Wait(DWORD ms) override {
    std::unique_lock lock(m_mutex);
    if (ms == INFINITE) {
      m_done.wait(lock, [this] { return m_finished; });
      return WAIT_OBJECT_0;
    }
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_finished; }) ? WAIT_OBJECT_0
                                                                                                : WAIT_TIMEOUT;
  }

  void Finish() {
    {
      std::lock_guard lock(m_mutex);
      m_finished = true;
    }
    m_done.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_done;
  bool m_finished = false;  // guarded by m_mutex
};

}  // namespace

DWORD GetCurrentThreadId() { return static_cast<DWORD>(::syscall(SYS_gettid)); }

std::uintptr_t _beginthreadex(void*, unsigned, _beginthreadex_proc_type start, void* argument, unsigned,
                              unsigned* threadId) {
  // Takes one from the countdown; `n` keeps the value before, so a nonzero `n` means this call was
  // one of the failures. Example: FailThreadStarts(1) makes the next call see 1 and fail, and the
  // one after see 0.
  unsigned n = g_failStarts.load();
  while (n != 0 && !g_failStarts.compare_exchange_weak(n, n - 1)) {
  }
  if (n != 0 || start == nullptr) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return 0;
  }
  auto object = std::make_shared<ThreadObject>();
  std::atomic<DWORD> id{0};
  std::atomic<bool> started{false};
  try {
    // The lambda holds its own shared pointer to the object, so Finish works even after the handle
    // is closed; `id` and `started` are the caller's locals, read once the wait below returns.
    std::thread thread([object, start, argument, &id, &started] {
      id = GetCurrentThreadId();
      started = true;
      started.notify_one();
      start(argument);
      object->Finish();
    });
    thread.detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return 0;
  }
  started.wait(false);
  if (threadId) *threadId = id;
  return reinterpret_cast<std::uintptr_t>(vxplat::OpenHandle(object));
}

namespace vxplat {
void FailThreadStarts(unsigned n) { g_failStarts = n; }
}  // namespace vxplat
