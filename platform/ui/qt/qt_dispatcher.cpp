#include "platform/ui/qt/qt_dispatcher.h"

#include <QMetaObject>

namespace vxui::detail {

QtDispatcher::QtDispatcher() { BindToCurrentThread(); }

QtDispatcher::~QtDispatcher() { Close(); }

void QtDispatcher::Wake() {
  // Posting an event is safe from any thread; the call runs on the receiver's (owning) thread.
  QMetaObject::invokeMethod(
      &m_receiver, [this] { DeliverPending(); }, Qt::QueuedConnection);
}

}  // namespace vxui::detail
