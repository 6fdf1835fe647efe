#include "platform/ui/qt/qt_dispatcher.h"

#include <QCoreApplication>
#include <QEvent>

namespace vxui::detail {

QtDispatcher::QtDispatcher(DWORD minimumTimeoutMs) : Dispatcher(minimumTimeoutMs) { BindToCurrentThread(); }

QtDispatcher::~QtDispatcher() { Close(); }

void QtDispatcher::Wake() {
  // Posting an event is safe from any thread; Qt delivers it on the receiver's (owning) thread.
  // The wake-up carries nothing of the sender's: the requests themselves travel through the
  // queue's lock. A posted functor would carry its captures through Qt's own event-queue lock,
  // which ThreadSanitizer cannot see inside the uninstrumented Qt.
  QCoreApplication::postEvent(&m_receiver, new QEvent(QEvent::User));
}

// Only wake-ups are ever posted to the receiver; the event itself is not looked at (see Wake).
void QtDispatcher::Receiver::customEvent(QEvent*) { m_dispatcher.DeliverPending(); }

}  // namespace vxui::detail
