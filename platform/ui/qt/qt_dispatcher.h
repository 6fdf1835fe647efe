// The dispatcher of a Qt user-interface thread: a request from another thread wakes Qt's event
// loop, which delivers every pending request on the owning thread.
#pragma once

#include <QObject>

#include "platform/ui/dispatcher.h"

namespace vxui::detail {

class QtDispatcher final : public Dispatcher {
 public:
  // Binds itself to the calling thread, which runs (or will run) Qt's event loop;
  // `minimumTimeoutMs` as Dispatcher's.
  explicit QtDispatcher(DWORD minimumTimeoutMs);
  ~QtDispatcher() override;

 protected:
  void Wake() override;

 private:
  // Lives on the owning thread and delivers the pending requests when a wake-up reaches it; its
  // pending wake-ups go with it.
  class Receiver final : public QObject {
   public:
    explicit Receiver(Dispatcher& dispatcher) : m_dispatcher(dispatcher) {}

   protected:
    void customEvent(QEvent* wake) override;

   private:
    Dispatcher& m_dispatcher;
  };

  Receiver m_receiver{*this};
};

}  // namespace vxui::detail
