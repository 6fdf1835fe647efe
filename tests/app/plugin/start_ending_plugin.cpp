// A library that ends the programmer's start, for the tests of what the start passes on: a Qt
// "generic" plugin, which the QApplication loads while it is built when QT_QPA_GENERIC_PLUGINS
// names it ("vexor-test-end:<how>", QT_PLUGIN_PATH leading to its folder). It says what it does
// on standard error, as a failing library says why, then does it.
#include <QGenericPlugin>
#include <QString>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

class StartEndingPlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "start_ending_plugin.json")

 public:
  QObject* create(const QString&, const QString& how) override {
    std::fprintf(stderr, "test plugin: %s\n", qPrintable(how));
    if (how == "abort") std::abort();
    if (how == "exit") std::exit(3);
    if (how == "crash") Crash();
    if (how == "overflow") s_read = *Laundered(&s_one) + std::numeric_limits<int>::max();
    if (how == "use-after-free") {
      int* freed = Laundered(new int(1));
      delete freed;
      s_read = *Laundered(freed);
    }
    if (how == "uncategorised") qt_message_output(QtWarningMsg, QMessageLogContext(), "test plugin: said without a category");
    if (how == "fatal") qFatal("test plugin: the start cannot go on");
    return nullptr;
  }

 private:
  // A store through a null pointer kept from the optimiser's sight, unchecked by the
  // undefined-behaviour sanitizer: a fault of the processor in every build.
  __attribute__((no_sanitize("undefined"))) static void Crash() {
    static volatile std::intptr_t address = 0;
    *reinterpret_cast<volatile int*>(address) = 1;
  }
  static int* Laundered(int* pointer) {
    static int* volatile kept;
    kept = pointer;
    return kept;
  }
  static inline volatile int s_read = 0;
  static inline int s_one = 1;
};

}  // namespace

#include "start_ending_plugin.moc"
