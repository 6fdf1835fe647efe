// The dispatcher of a Qt user-interface thread: a request from another thread wakes Qt's event
// loop, which delivers every pending request on the owning thread.
#pragma once

#include <QObject>

#include "platform/ui/dispatcher.h"

namespace vxui::detail {

class QtDispatcher final : public Dispatcher {
 public:
  // Binds itself to the calling thread, which runs (or will run) Qt's event loop.
  QtDispatcher();
  ~QtDispatcher() override;

 protected:
  void Wake() override;

 private:
  QObject m_receiver;  // lives on the owning thread; its pending wake-ups go with it
};

}  // namespace vxui::detail
