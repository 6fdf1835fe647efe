/*
 * Runs a dispatcher on its own thread, which waits on one condition variable for a wake-up, a
 * posted task or a stop. Wake-ups are served before tasks, and queued tasks are drained before a
 * stop ends the loop. The thread then destroys the windows it owns.
 */
#include "platform/ui/thread_dispatcher.h"

#include "platform/ui/window.h"

namespace vxui {

ThreadDispatcher::ThreadDispatcher(DWORD minimumTimeoutMs) : Dispatcher(minimumTimeoutMs) {
  std::promise<void> bound;
  auto ready = bound.get_future();
  m_thread = std::thread([this, &bound] {
    BindToCurrentThread();
    bound.set_value();
    Loop();
  });
  // Waiting here makes OwnerThread() valid on return and keeps `bound`, captured by reference,
  // alive until set_value.
  ready.wait();
}

ThreadDispatcher::~ThreadDispatcher() {
  Close();
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_work.notify_all();
  m_thread.join();
}

void ThreadDispatcher::Wake() {
  {
    std::lock_guard lock(m_mutex);
    m_woken = true;
  }
  m_work.notify_all();
}

void ThreadDispatcher::Post(std::function<void()> task) {
  {
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
  }
  m_work.notify_all();
}

void ThreadDispatcher::RunOnOwner(const std::function<void()>& task) {
  if (std::this_thread::get_id() == OwnerThread()) {
    task();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  // Capturing by reference works because this call blocks until set_value. DeliverPending runs
  // first so requests queued ahead of the task are served before it.
  Post([&] {
    DeliverPending();
    task();
    done.set_value();
  });
  finished.wait();
}

void ThreadDispatcher::Loop() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_work.wait(lock, [this] { return m_woken || m_stopping || !m_tasks.empty(); });
    if (m_woken) {
      m_woken = false;
      lock.unlock();
      DeliverPending();
      lock.lock();
      continue;
    }
    if (!m_tasks.empty()) {
      auto task = std::move(m_tasks.front());
      m_tasks.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    break;  // stopping, with nothing left to do
  }
  lock.unlock();
  DestroyThreadWindows();
}

}  // namespace vxui
