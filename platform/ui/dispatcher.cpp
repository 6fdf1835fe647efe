/*
 * Passes calls from any thread to the one thread that owns a dispatch queue, and waits for them. A
 * sender links a Request on its own stack into a doubly linked list, wakes the owner through its
 * Dispatcher and sleeps on m_changed. The owner's DeliverPending runs requests outside the lock
 * and marks them Done. Close marks every queued one Cancelled, so its sender returns Refused. A
 * call made on the owner thread itself runs at once. BindToCurrentThread must come before
 * delivery, since DeliverPending does nothing on any other thread.
 */
#include "platform/ui/dispatcher.h"

#include <algorithm>
#include <chrono>

#include "platform/ui/dispatch_queue.h"

namespace vxui {

namespace {
// The queue of the dispatcher bound on this thread; the shared pointer keeps that queue alive even
// after the dispatcher is destroyed.
thread_local std::shared_ptr<detail::DispatchQueue> t_boundQueue;
}  // namespace

namespace detail {

// A null neighbour stands for an end of the list: unlinking the only request sets both m_head and
// m_tail to null.
void DispatchQueue::Unlink(Request* request) {
  (request->prev ? request->prev->next : m_head) = request->next;
  (request->next ? request->next->prev : m_tail) = request->prev;
  request->prev = request->next = nullptr;
}

CallStatus DispatchQueue::Call(LRESULT (*call)(void*), void* context, DWORD timeoutMs, LRESULT* result) {
  if (std::this_thread::get_id() == m_owner.load()) {
    const LRESULT value = call(context);
    if (result) *result = value;
    return CallStatus::Done;
  }
  // A shorter timeout is raised to the minimum: with a minimum of 100, a timeout of 0 still waits
  // 100 ms.
  timeoutMs = std::max(timeoutMs, m_minimumTimeoutMs);  // INFINITE stays INFINITE
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  Request request{call, context};
  std::unique_lock lock(m_mutex);
  if (m_closed || !m_waker) return CallStatus::Refused;
  request.prev = m_tail;
  (m_tail ? m_tail->next : m_head) = &request;
  m_tail = &request;
  m_waker->Wake();
  m_changed.notify_all();

  auto finished = [&] { return request.state == State::Done || request.state == State::Cancelled; };
  if (timeoutMs == INFINITE) {
    m_changed.wait(lock, finished);
  } else if (!m_changed.wait_until(lock, deadline, finished)) {
    // Only a request still pending can be withdrawn; once unlinked, the sender's stack memory is
    // no longer reachable from the queue.
    if (request.state == State::Pending) {
      Unlink(&request);
      return CallStatus::TimedOut;
    }
    // Taken in time but still running: it may use the caller's memory, so wait for its end.
    m_changed.wait(lock, finished);
  }
  if (request.state == State::Cancelled) return CallStatus::Refused;
  if (result) *result = request.result;
  return CallStatus::Done;
}

std::size_t DispatchQueue::DeliverPending(std::size_t max) {
  if (std::this_thread::get_id() != m_owner.load()) return 0;
  std::size_t delivered = 0;
  std::unique_lock lock(m_mutex);
  for (Request* request; delivered < max && (request = m_head) != nullptr;) {
    Unlink(request);
    request->state = State::Running;
    // Runs unlocked so other senders can queue meanwhile. A Close now cancels only requests still
    // linked, not this running one, which still ends Done.
    lock.unlock();
    const LRESULT value = request->call(request->context);
    lock.lock();
    request->result = value;
    request->state = State::Done;  // the sender may return from here on: `request` is not touched again
    m_changed.notify_all();
    ++delivered;
  }
  return delivered;
}

void DispatchQueue::Close() {
  std::lock_guard lock(m_mutex);
  m_closed = true;
  m_waker = nullptr;
  while (Request* request = m_head) {
    Unlink(request);
    request->state = State::Cancelled;
  }
  m_changed.notify_all();
}

bool DispatchQueue::IsClosed() const {
  std::lock_guard lock(m_mutex);
  return m_closed;
}

void DispatchQueue::WaitUntilQueued() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [this] { return m_head != nullptr; });
}

}  // namespace detail

Dispatcher::Dispatcher(DWORD minimumTimeoutMs)
    : m_queue(std::make_shared<detail::DispatchQueue>(this, minimumTimeoutMs)) {}

Dispatcher::~Dispatcher() { Close(); }

void Dispatcher::BindToCurrentThread() {
  m_queue->Bind(std::this_thread::get_id());
  t_boundQueue = m_queue;
}

std::thread::id Dispatcher::OwnerThread() const { return m_queue->Owner(); }
std::size_t Dispatcher::DeliverPending(std::size_t max) { return m_queue->DeliverPending(max); }
void Dispatcher::Close() { m_queue->Close(); }
bool Dispatcher::IsClosed() const { return m_queue->IsClosed(); }
void Dispatcher::WaitUntilRequestQueued() { m_queue->WaitUntilQueued(); }

CallStatus Dispatcher::Call(LRESULT (*call)(void*), void* context, DWORD timeoutMs, LRESULT* result) {
  return m_queue->Call(call, context, timeoutMs, result);
}

std::shared_ptr<detail::DispatchQueue> CurrentThreadQueue() { return t_boundQueue; }

}  // namespace vxui
