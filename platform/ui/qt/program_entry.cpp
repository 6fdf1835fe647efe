// The framework's entry point: makes the toolkit ready and runs the application object's start-up.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/process/standard_streams.h"
#include "platform/process/termination_signals.h"
#include "platform/ui/qt/platform_start.h"
#include "platform/ui/qt/termination_watch.h"
#include "platform/ui/winapp.h"
#include "platform/usb/host_choice.h"
#include "platform/usb/printable_text.h"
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

// `text` as one word for a shell: as it is when it holds nothing a shell would take apart, else in
// single quotes.
std::string ShellWord(const std::string& text) {
  const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                              "0123456789/._-+,:@%=") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Qt's runtime folder is the one that holds the guard: $XDG_RUNTIME_DIR when it is a folder of the
// user's alone, else the guard's own. Without one Qt would warn at every start, even a second
// copy's, and make a folder of its own (/tmp/runtime-<user>). A Wayland display named within the
// folder of the environment is then named by its whole path, so that it is still found there.
void HandQtTheRuntimeFolder(const std::string& folder) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && folder == runtime) return;
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (runtime && *runtime && wayland && *wayland && *wayland != '/') {
    setenv("WAYLAND_DISPLAY", (std::string(runtime) + "/" + wayland).c_str(), 1);
  }
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
}

// A start that cannot go on: one line on standard error, already printable, and status 1.
int Refuse(const char* program, const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", program, line.c_str());
  return 1;
}

// The program once the toolkit is up: the chips' host for the copy that runs, and the application
// object's start-up, which runs the dialog. Returns the process's status.
int RunOnceStarted(CWinApp& app, const char* program) {
  std::string refusal;
  // Whether this is the copy that runs is decided now, for InitInstance's guard, before any file is
  // made: a second copy ends there silently, so only the copy that runs builds the chips' host,
  // whose scenario may make a transfer log. Nothing else ends the start from here on.
  if (vxplat::CreateDeclaredNames(refusal)) {
    if (!vxusb::BuildChosenHost(refusal)) return Refuse(program, refusal);
  } else if (!refusal.empty()) {
    return Refuse(program, vxusb::PrintableText(refusal));
  }
  if (app.InitInstance()) {
    QApplication::exec();
  }
  return app.ExitInstance();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string invoked = vxusb::PrintableText(argc > 0 ? argv[0] : "vexor-programmer");
  const char* program = ProgramName(invoked.c_str());
  std::string refusal;
  // Before anything opens a file, which would otherwise take the number of a closed one (the held
  // standard error, the transfer log, the log file).
  if (!vxplat::OpenClosedStandardStreams(refusal)) return Refuse(program, "cannot start: " + refusal);
  CWinApp* app = AfxGetApp();
  if (!app) return 1;
  // A write to a pipe whose reader has gone (standard output into "| head", say) fails with EPIPE,
  // and a write past the file-size limit (ulimit -f) with EFBIG, as a full disk fails a write,
  // instead of ending the program in the middle of an operation. The console sees to both itself;
  // for the log file and every other writer it is done once here, as blocking the signals around
  // each write would cost two system calls a log line.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // The chips' host comes from the environment (VEXOR_SIMULATION, VEXOR_USB_IDS); settings that are
  // refused stop the program here, before anything runs against half of them. The host is built,
  // and a scenario's transfer log made, only once the start can no longer be refused.
  if (!vxusb::InstallHostFromEnvironment(refusal)) return Refuse(program, refusal);
  if (!HasDisplay()) {
    // Without a display Qt would abort with a long message; say it in one line and how to go on.
    return Refuse(program, "no display to show the dialog on (DISPLAY and WAYLAND_DISPLAY are not set); "
                           "to run it under a virtual X server: xvfb-run -a " + ShellWord(invoked));
  }
  // Keeping to one copy needs a folder of the user's own and a guard that can be made in it: say
  // why it cannot be had, instead of the silent end that only a second copy gets.
  std::string names;
  if (!vxplat::PrepareNamedObjects(names, refusal)) return Refuse(program, vxusb::PrintableText(refusal));
  HandQtTheRuntimeFolder(names);
  std::optional<QApplication> application;
  {
    vxui::PlatformStart start(program);  // a display that cannot be used ends the program here
    application.emplace(argc, argv);
  }
  // From here on SIGHUP, SIGTERM and SIGINT (a closed terminal or ssh session, a logout, Ctrl+C)
  // close the dialog as its close box does, so that a write on its way to a chip completes; the
  // process then ends by the signal, as its parent expects.
  const vxui::TerminationWatch terminationWatch;
  const int status = RunOnceStarted(*app, program);
  vxplat::EndByCaughtTerminationSignal();
  return status;
}
