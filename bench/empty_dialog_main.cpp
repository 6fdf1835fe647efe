// The baseline of the start-up measurement: a minimal Qt program that shows an empty dialog and,
// like the programmer, writes "shown" to VX_TEST_SHOWN_FD once the dialog has been painted. It
// includes Qt directly, as it measures Qt alone.
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <cstdlib>

namespace {

class EmptyDialog final : public QDialog {
 protected:
  void paintEvent(QPaintEvent* event) override {
    QDialog::paintEvent(event);
    if (m_reported) return;
    m_reported = true;
    QTimer::singleShot(0, [] {
      if (const char* fd = std::getenv("VX_TEST_SHOWN_FD"))
        [[maybe_unused]] const ssize_t written = write(std::atoi(fd), "shown\n", 6);
    });
  }

 private:
  bool m_reported = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  EmptyDialog dialog;
  dialog.setWindowTitle(QStringLiteral("Empty"));
  dialog.resize(1118, 561);
  return dialog.exec();
}
