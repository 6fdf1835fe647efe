// Delivery of requests from other threads to a thread that owns windows. A request is a call that
// must run on the owning thread (a message for one of its windows); the sender waits for it, at
// most for its time-out. The core keeps the queue and its rules; a dispatcher subclass only wakes
// the owning thread (the Qt dispatcher posts to Qt's event loop; ThreadDispatcher serves tests).
#pragma once

#include <cstdint>
#include <memory>
#include <thread>

#include "platform/win32/types.h"

namespace vxui {

namespace detail {
class DispatchQueue;
}

enum class CallStatus {
  Done,      // the owning thread took the request in time and its call has returned
  TimedOut,  // not taken within the time-out; it was dropped and never runs
  Refused,   // the dispatcher is closed (or closed while waiting); it never runs
};

class Dispatcher {
 public:
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  // Closes the dispatcher. A subclass calls Close() first thing in its own destructor, so that
  // no sender calls its Wake() while it is being torn down.
  virtual ~Dispatcher();

  // Makes the calling thread the owning thread: windows it creates from now on are served by this
  // dispatcher. Called once, on that thread.
  void BindToCurrentThread();
  // The owning thread; a default id before BindToCurrentThread.
  std::thread::id OwnerThread() const;

  // Runs the queued requests in order, at most `max` of them (requests queued meanwhile included),
  // on the owning thread; returns how many ran. Does nothing on any other thread. Requests that
  // timed out or were refused are gone already.
  std::size_t DeliverPending(std::size_t max = SIZE_MAX);

  // From now on requests from other threads fail at once (pending ones too, and their senders
  // wake); the owning thread keeps its direct calls. Used when the dialog ends. Irreversible.
  void Close();
  bool IsClosed() const;

  // Runs `call(context)` on the owning thread: at once when called there, else queued and waited
  // for, at most `timeoutMs` or the dispatcher's minimum time-out, whichever is longer (INFINITE:
  // until it has run or the dispatcher closes). On Done,
  // `*result` (when not null) receives the call's value. A call that has started is always
  // waited for to its end, so it may use the sender's memory.
  CallStatus Call(LRESULT (*call)(void* context), void* context, DWORD timeoutMs, LRESULT* result);
  // Call() for any callable returning LRESULT; allocates nothing.
  template <typename F>
  CallStatus Invoke(F& f, DWORD timeoutMs, LRESULT* result) {
    return Call([](void* c) -> LRESULT { return (*static_cast<F*>(c))(); }, &f, timeoutMs, result);
  }

  // Test aid: blocks the calling thread until a request from another thread is waiting.
  void WaitUntilRequestQueued();

  // The shared queue behind this dispatcher (the window registry keeps it past the dispatcher).
  const std::shared_ptr<detail::DispatchQueue>& Queue() const { return m_queue; }

 protected:
  // A request from another thread waits at least `minimumTimeoutMs` (0: exactly its own time-out).
  explicit Dispatcher(DWORD minimumTimeoutMs = 0);
  // Called from a sender's thread, with the queue's lock held, after a request was queued: makes
  // the owning thread call DeliverPending() soon. Must not call back into the dispatcher.
  virtual void Wake() = 0;

 private:
  friend class detail::DispatchQueue;
  std::shared_ptr<detail::DispatchQueue> m_queue;
};

// The queue bound to the calling thread by Dispatcher::BindToCurrentThread, or null.
std::shared_ptr<detail::DispatchQueue> CurrentThreadQueue();

}  // namespace vxui
