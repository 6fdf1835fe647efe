// A dispatcher with its own plain thread, for tests of the windows core and of everything that
// sends to windows: the thread owns the windows created by tasks it runs, serves requests while
// idle, and serves nothing while a task of the test runs on it (a busy user-interface thread).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/ui/dispatcher.h"

namespace vxui {

class ThreadDispatcher final : public Dispatcher {
 public:
  // Starts the owning thread and binds this dispatcher to it; `minimumTimeoutMs` as Dispatcher's.
  explicit ThreadDispatcher(DWORD minimumTimeoutMs = 0);
  // Closes the dispatcher, finishes the queued tasks, destroys the thread's windows and joins it.
  ~ThreadDispatcher() override;

  // Runs `task` on the owning thread and waits for it; requests queued before it are served first.
  // Called on the owning thread itself, runs it at once.
  void RunOnOwner(const std::function<void()>& task);
  // Queues `task` for the owning thread and returns at once. While it runs, the thread serves no
  // request, unless the task calls DeliverPending() itself.
  void Post(std::function<void()> task);

 protected:
  void Wake() override;

 private:
  void Loop();

  std::mutex m_mutex;
  std::condition_variable m_work;
  std::deque<std::function<void()>> m_tasks;  // guarded by m_mutex
  bool m_woken = false;                       // guarded by m_mutex: requests may be waiting
  bool m_stopping = false;                    // guarded by m_mutex
  std::thread m_thread;
};

}  // namespace vxui
