// The queue behind a Dispatcher (internal to platform/ui). Windows keep a shared pointer to it, so
// that a sender holding a window's queue is safe even while the dispatcher object goes away.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/ui/dispatcher.h"

namespace vxui::detail {

class DispatchQueue {
 public:
  DispatchQueue(Dispatcher* waker, DWORD minimumTimeoutMs) : m_minimumTimeoutMs(minimumTimeoutMs), m_waker(waker) {}

  void Bind(std::thread::id owner) { m_owner = owner; }
  std::thread::id Owner() const { return m_owner; }
  CallStatus Call(LRESULT (*call)(void*), void* context, DWORD timeoutMs, LRESULT* result);
  std::size_t DeliverPending(std::size_t max);
  void Close();
  bool IsClosed() const;
  void WaitUntilQueued();

 private:
  enum class State { Pending, Running, Done, Cancelled };
  // Lives on the sender's stack: the sender never returns while it is queued or running.
  struct Request {
    LRESULT (*call)(void*);
    void* context;
    State state = State::Pending;
    LRESULT result = 0;
    Request* prev = nullptr;
    Request* next = nullptr;
  };

  void Unlink(Request* request);

  std::atomic<std::thread::id> m_owner{};
  const DWORD m_minimumTimeoutMs;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;  // a request was queued or changed state
  Request* m_head = nullptr;          // guarded by m_mutex
  Request* m_tail = nullptr;          // guarded by m_mutex
  bool m_closed = false;              // guarded by m_mutex
  Dispatcher* m_waker;                // guarded by m_mutex; null once closed
};

}  // namespace vxui::detail
