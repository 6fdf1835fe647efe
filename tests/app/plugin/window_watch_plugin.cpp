// A library that watches the programmer's windows, for the tests of its end by a signal: a Qt
// "generic" plugin, which the QApplication loads while it is built when QT_QPA_GENERIC_PLUGINS
// names it ("vexor-test-watch", or "vexor-test-watch:<signal number>"; QT_PLUGIN_PATH leading to
// its folder). It says on standard error when a window is hidden, as the dialog's is when the
// dialog ends. Given a signal, it sends it to the process when a window is first shown: the dialog
// is shown before its modal loop runs.
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEvent>
#include <QGenericPlugin>
#include <QString>
#include <cstdio>
#include <utility>

namespace {

class WindowWatch : public QObject {
 public:
  explicit WindowWatch(int signal) : m_signal(signal) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWindowType()) return false;
    if (event->type() == QEvent::Show && m_signal != 0) {
      std::fprintf(stderr, "test plugin: window shown, sending signal %d\n", m_signal);
      kill(getpid(), std::exchange(m_signal, 0));
    } else if (event->type() == QEvent::Hide) {
      std::fprintf(stderr, "test plugin: window hidden\n");
    }
    return false;
  }

 private:
  int m_signal;  // 0: none (sent already)
};

class WindowWatchPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "window_watch_plugin.json")

 public:
  // The QApplication keeps the watch as a plugin's object and destroys it with itself.
  QObject* create(const QString&, const QString& signal) override {
    auto* watch = new WindowWatch(signal.toInt());
    QCoreApplication::instance()->installEventFilter(watch);
    return watch;
  }
};

}  // namespace

#include "window_watch_plugin.moc"
