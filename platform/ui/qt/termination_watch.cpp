#include "platform/ui/qt/termination_watch.h"

#include <QSocketNotifier>

#include "platform/process/termination_signals.h"
#include "platform/ui/modal_run.h"

namespace vxui {

TerminationWatch::TerminationWatch() {
  const int wake = vxplat::CatchTerminationSignals();
  if (wake < 0) return;
  m_notifier = std::make_unique<QSocketNotifier>(wake, QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
    // The descriptor stays readable: one close is all a signal asks for. The dialogs' loops are the
    // program's only event loops, so one runs now.
    m_notifier->setEnabled(false);
    detail::CloseRunningDialog();
  });
}

TerminationWatch::~TerminationWatch() = default;

}  // namespace vxui
