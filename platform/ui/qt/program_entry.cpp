// The framework's entry point: makes the toolkit ready and runs the application object's start-up.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/winapp.h"
#include "platform/usb/host_choice.h"
#include "platform/win32/events.h"

namespace {

bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

const char* ProgramName(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

}  // namespace

int main(int argc, char** argv) {
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  // A write to a pipe whose reader has gone (standard output into "| head", say) fails with EPIPE,
  // as such a write fails on Windows, instead of ending the program in the middle of an operation.
  std::signal(SIGPIPE, SIG_IGN);
  const char* program = ProgramName(argc > 0 ? argv[0] : "vexor-programmer");
  // The chips' host comes from the environment (VEXOR_SIMULATION, VEXOR_USB_IDS); settings that are
  // refused stop the program here, before anything runs against half of them.
  std::string refusal;
  if (!vxusb::InstallHostFromEnvironment(refusal)) {
    std::fprintf(stderr, "%s: %s\n", program, refusal.c_str());
    return 1;
  }
  if (!HasDisplay()) {
    // Without a display Qt would abort with a long message; say it in one line and how to go on.
    std::fprintf(stderr,
                 "%s: no display to show the dialog on (DISPLAY and WAYLAND_DISPLAY are not set); "
                 "to run it under a virtual X server: xvfb-run -a scripts/run\n",
                 program);
    return 1;
  }
  // Without a folder of the user's own for the single-instance guard, another user could make
  // every start end at once; say why instead of ending without a word.
  if (!vxplat::PrepareNamedObjects(refusal)) {
    std::fprintf(stderr, "%s: %s\n", program, refusal.c_str());
    return 1;
  }
  QApplication application(argc, argv);
  if (app->InitInstance()) {
    QApplication::exec();
  }
  return app->ExitInstance();
}
