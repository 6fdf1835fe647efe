// The built programmer as processes: one copy per user, and the starts that cannot go on. A
// second copy ends at once and silently, making no file; once the first has ended, a new copy
// starts normally. A start refused for its display or its guard says why in one printable line,
// ends with a failure status and leaves no file; a start that a library ends otherwise passes on
// what was said. A copy started with standard output closed runs as usual. A termination signal
// closes the dialog as its close box does, then ends the copy by that signal.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

// How a copy is started, in the current directory.
struct Start {
  std::string runtime;           // the session's runtime directory (XDG_RUNTIME_DIR); empty: none
  bool offscreen = true;         // QT_QPA_PLATFORM=offscreen, Qt's platform without a display
  std::string tmp;               // TMPDIR; empty: not set
  std::vector<std::string> env;  // further settings, in front of the others
  bool stdoutClosed = false;     // descriptor 1 closed, as `programmer >&-` starts it
  std::string stdoutFile;        // standard output into this file; empty: with standard error
  rlim_t fileSizeLimit = RLIM_INFINITY;  // ulimit -f, in bytes
  rlim_t descriptorLimit = RLIM_INFINITY;  // ulimit -n
  std::vector<std::string> wrapper;      // a command that runs the program (its path comes last)
  std::string program = VX_PROGRAM;      // the path it is started by
};

class Copy {
 public:
  explicit Copy(const Start& start) {
    int shown[2];
    int output[2];
    if (pipe2(shown, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, shown[1], 3);
    if (start.stdoutClosed) {
      posix_spawn_file_actions_addclose(&actions, 1);
    } else if (!start.stdoutFile.empty()) {
      posix_spawn_file_actions_addopen(&actions, 1, start.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
      posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    }
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);  // nothing of this process's beyond these
    std::vector<std::string> env = start.env;
    env.insert(env.end(), {"VX_TEST_SHOWN_FD=3", "VEXOR_SIMULATION=default"});
    if (!start.runtime.empty()) env.push_back("XDG_RUNTIME_DIR=" + start.runtime);
    if (!start.tmp.empty()) env.push_back("TMPDIR=" + start.tmp);
    if (start.offscreen) env.emplace_back("QT_QPA_PLATFORM=offscreen");
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH", "HOME"})
      if (const char* value = getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = start.wrapper;
    args.push_back(start.program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The signals a write can raise, and those that ask the program to end, are at their defaults,
    // as a shell hands them over.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGXFSZ, SIGTTOU, SIGHUP, SIGTERM, SIGINT}) sigaddset(&defaults, signal);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // Limits are inherited; this process writes and opens nothing while it holds them.
    rlimit before[2]{};
    getrlimit(RLIMIT_FSIZE, &before[0]);
    getrlimit(RLIMIT_NOFILE, &before[1]);
    rlimit limits[2] = {before[0], before[1]};
    limits[0].rlim_cur = start.fileSizeLimit;
    limits[1].rlim_cur = std::min(start.descriptorLimit, before[1].rlim_cur);
    setrlimit(RLIMIT_FSIZE, &limits[0]);
    setrlimit(RLIMIT_NOFILE, &limits[1]);
    if (posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) m_pid = -1;
    setrlimit(RLIMIT_FSIZE, &before[0]);
    setrlimit(RLIMIT_NOFILE, &before[1]);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(shown[1]);
    close(output[1]);
    m_shown = shown[0];
    m_output = output[0];
  }
  ~Copy() {
    if (m_pid > 0 && !m_ended) {
      kill(m_pid, SIGKILL);
      Wait();
    }
    close(m_shown);
    close(m_output);
  }
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;

  bool Started() const { return m_pid > 0; }
  pid_t Pid() const { return m_pid; }
  // Blocks until the copy has painted its dialog (true) or has ended without doing so (false).
  bool WaitShown() {
    std::string text;
    char buffer[16];
    ssize_t n;
    while ((n = read(m_shown, buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.find("shown\n") != std::string::npos) return true;
    }
    return false;
  }
  bool Running() { return !m_ended && waitpid(m_pid, &m_status, WNOHANG) == 0; }
  int Wait() {
    if (!m_ended) {
      waitpid(m_pid, &m_status, 0);
      m_ended = true;
    }
    return m_status;
  }
  void Terminate() {
    kill(m_pid, SIGTERM);
    Wait();
  }
  // Everything the copy wrote to standard output and standard error (after it ended).
  std::string Output() {
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(m_output, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  pid_t m_pid = -1;
  int m_shown = -1;
  int m_output = -1;
  int m_status = 0;
  bool m_ended = false;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// A copy that refuses to start: it ends without showing anything, with a failure status and one
// line of output, which is returned.
std::string RefusalLine(Copy& copy) {
  EXPECT_FALSE(copy.WaitShown());
  const int status = copy.Wait();
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  const std::string output = copy.Output();
  EXPECT_EQ(Count(output, "\n"), 1u) << output;
  return output;
}

// A scenario whose chips keep a transfer log: a refused start must not make it.
std::string ScenarioWithTransferLog(const std::string& folder) {
  vxtest::WriteFile(folder + "/scenario.json", R"({ "transfer_log": "transfer.log", "devices": [ {} ] })");
  return "VEXOR_SIMULATION=" + folder + "/scenario.json";
}

void ExpectNoFileMade(const std::string& folder) {
  EXPECT_FALSE(vxtest::FileExists(folder + "/VexorChipConfigurationProg.log")) << "the program started";
  EXPECT_FALSE(vxtest::FileExists(folder + "/transfer.log"));
}

TEST(ProgramCopies, ASecondCopyEndsSilentlyAndACopyAfterTheFirstStartsNormally) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string log = directory.Path() + "/VexorChipConfigurationProg.log";

  Copy first({.runtime = runtime});
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitShown());
  const std::string logWithOne = vxtest::ReadFile(log);
  EXPECT_EQ(Count(logWithOne, "| Started "), 1u);

  {
    Copy second({.runtime = runtime, .env = {ScenarioWithTransferLog(directory.Path())}});
    ASSERT_TRUE(second.Started());
    EXPECT_FALSE(second.WaitShown());  // ended without painting anything
    const int status = second.Wait();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(second.Output(), "");
  }
  EXPECT_EQ(vxtest::ReadFile(log), logWithOne);  // not one line more
  EXPECT_FALSE(vxtest::FileExists(directory.Path() + "/transfer.log")) << "the second copy made its transfer log";
  EXPECT_TRUE(first.Running());

  first.Terminate();
  Copy third({.runtime = runtime});
  ASSERT_TRUE(third.Started());
  EXPECT_TRUE(third.WaitShown());
  EXPECT_EQ(Count(vxtest::ReadFile(log), "| Started "), 2u);
  third.Terminate();
}

// The command it names runs what the user ran, pasted into a shell as it stands: scripts/run names
// itself, as the program it starts would drop the simulated chip that scripts/run chose.
TEST(ProgramCopies, WithoutADisplayItSaysSoInOneLineAndHowToRunItUnderXvfb) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string odd = directory.Path() + "/a b'c";
  ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
  ASSERT_EQ(symlink(VX_PROGRAM, (odd + "/vexor-programmer").c_str()), 0);
  // A tree around a copy of scripts/run whose setup and build do nothing and whose build holds the program.
  const std::string tree = directory.Path() + "/tree";
  std::filesystem::create_directories(tree + "/scripts");
  std::filesystem::create_directories(tree + "/build/plain/app");
  std::filesystem::copy_file(VX_RUN_SCRIPT, tree + "/scripts/run");
  for (const char* step : {"/scripts/setup", "/scripts/build"}) {
    vxtest::WriteFile(tree + step, "#!/bin/sh\n");
    ASSERT_EQ(chmod((tree + step).c_str(), 0700), 0);
  }
  ASSERT_EQ(symlink(VX_PROGRAM, (tree + "/build/plain/app/vexor-programmer").c_str()), 0);
  struct Case {
    const char* name;
    std::string program;
    std::string command;  // in the line
  };
  const Case cases[] = {
      {"the program", VX_PROGRAM, "xvfb-run -a " VX_PROGRAM},
      {"the program by a path with a blank and a quote", odd + "/vexor-programmer",
       "xvfb-run -a '" + directory.Path() + "/a b'\\''c/vexor-programmer'"},
      {"scripts/run", tree + "/scripts/run", "xvfb-run -a " + tree + "/scripts/run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Copy copy({.runtime = runtime,
               .offscreen = false,
               .env = {ScenarioWithTransferLog(directory.Path())},
               .program = c.program});
    ASSERT_TRUE(copy.Started());
    const std::string output = RefusalLine(copy);
    EXPECT_NE(output.find("no display"), std::string::npos) << output;
    EXPECT_TRUE(output.ends_with(c.command + "\n")) << output;
    ExpectNoFileMade(directory.Path());
  }
}

// An X server on a display of its own: open to every local client, or locked, letting in only the
// holders of a cookie this test never hands out.
class XServer {
 public:
  enum class Access { Open, Locked };
  XServer(const std::string& folder, Access access) {
    const std::string cookies = folder + "/cookies";
    const std::string add = "xauth -q -f " + cookies + " add :0 . 0123456789abcdef0123456789abcdef 2>/dev/null";
    int ready[2];
    if ((access == Access::Locked && std::system(add.c_str()) != 0) || pipe(ready) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, ready[0]);
    std::string fd = std::to_string(ready[1]);
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-nolisten", "tcp"};
    if (access == Access::Locked) args.insert(args.end(), {"-auth", cookies});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    // The server writes its display's number once it takes connections.
    char buffer[16];
    ssize_t n;
    while ((n = read(ready[0], buffer, sizeof buffer)) > 0) {
      m_display.append(buffer, static_cast<std::size_t>(n));
      if (m_display.ends_with('\n')) break;
    }
    close(ready[0]);
    if (!m_display.empty()) m_display = ":" + m_display.substr(0, m_display.size() - 1);
  }
  ~XServer() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& Display() const { return m_display; }  // empty: it did not start

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

// A stale DISPLAY in an ssh session, a display without authorisation, a Wayland display that is
// gone: Qt would print several lines and abort.
TEST(ProgramCopies, ADisplayThatCannotBeUsedEndsTheStartWithOneLineNamingItAndTheReason) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X999")) << "a server on :999";
  XServer locked(directory.Path(), XServer::Access::Locked);
  ASSERT_FALSE(locked.Display().empty()) << "Xvfb did not start";
  struct Case {
    const char* name;
    std::string setting;
    std::string named;   // how the line names it
    std::string reason;  // in the line, after it
  };
  const Case cases[] = {
      {"an X display nobody serves", "DISPLAY=:999", "DISPLAY=\":999\"", "could not connect to display :999"},
      {"an X display that lets nobody in without a cookie", "DISPLAY=" + locked.Display(),
       "DISPLAY=\"" + locked.Display() + "\"", "Authorization required"},
      {"a Wayland display nobody serves", "WAYLAND_DISPLAY=vexor-nobody", "WAYLAND_DISPLAY=\"vexor-nobody\"", ""},
      {"a display name with a line end and an escape sequence", "DISPLAY=:999\n\x1b[31m",
       "DISPLAY=\":999\\n\\u001B[31m\"", ""},
      // Qt's message has lost the byte; the line shows it as it shows the setting.
      {"a display name with a byte that is not UTF-8", "DISPLAY=:999\xFF", "DISPLAY=\":999\\xFF\"",
       "could not connect to display :999\\xFF\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Copy copy({.runtime = runtime,
               .offscreen = false,
               .env = {c.setting, "XAUTHORITY=" + directory.Path() + "/none", ScenarioWithTransferLog(directory.Path())}});
    ASSERT_TRUE(copy.Started());
    const int status = copy.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    const std::string output = copy.Output();
    EXPECT_EQ(Count(output, "\n"), 1u) << output;
    EXPECT_EQ(output.rfind("vexor-programmer: the display cannot be used (" + c.named + "): " + c.reason, 0), 0u)
        << output;
    ExpectNoFileMade(directory.Path());
  }
}

// Settings that make the QApplication load the test plugin, which does `how` while it is built.
std::vector<std::string> PluginThat(const std::string& how) {
  return {"QT_PLUGIN_PATH=" VX_TEST_PLUGINS, "QT_QPA_GENERIC_PLUGINS=vexor-test-end:" + how};
}

// A start that Qt gives up for a reason other than the display (too few descriptors to load a
// platform plugin, a platform that is not there, a library's fatal message) ends with one line that
// gives Qt's reason as it stands, naming no display, and status 1.
TEST(ProgramCopies, AFatalMessageThatIsNotTheDisplaysEndsTheStartWithQtsReasonAlone) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  XServer server(directory.Path(), XServer::Access::Open);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
  constexpr const char* kNoPlatform =
      "This application failed to start because no Qt platform plugin could be initialized. Reinstalling the "
      "application may fix this problem.";
  struct Case {
    const char* name;
    Start start;
    std::string line;  // how it begins
  };
  const Case cases[] = {
      {"too few descriptors to read the plugins' folder",
       {.runtime = runtime, .offscreen = false, .env = {"DISPLAY=" + server.Display()}, .descriptorLimit = 6},
       "vexor-programmer: Could not find the Qt platform plugin \"xcb\" in \"\"; " + std::string(kNoPlatform) + "\n"},
      {"a platform that is not there",
       {.runtime = runtime, .offscreen = false, .env = {"QT_QPA_PLATFORM=vexor-none", "DISPLAY=" + server.Display()}},
       "vexor-programmer: Could not find the Qt platform plugin \"vexor-none\" in \"\"; " + std::string(kNoPlatform)},
      {"a library's fatal message", {.runtime = runtime, .env = PluginThat("fatal")},
       "vexor-programmer: test plugin: fatal; test plugin: the start cannot go on\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Copy copy(c.start);
    ASSERT_TRUE(copy.Started());
    const int status = copy.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    const std::string output = copy.Output();
    EXPECT_EQ(Count(output, "\n"), 1u) << output;
    EXPECT_EQ(output.rfind(c.line, 0), 0u) << output;
  }
}

std::string Ending(int status) {
  if (WIFSIGNALED(status)) return std::string("signal ") + sigabbrev_np(WTERMSIG(status));
  return "status " + std::to_string(WEXITSTATUS(status));
}

// However the start ends, what Qt and the libraries below it said reaches standard error, and the
// process then ends as they ended it: Qt's abort on a warning made fatal, GLib's breakpoint when
// descriptors run out, a library's abort, crash or exit(), a sanitizer's report.
TEST(ProgramCopies, HoweverTheStartEndsWhatTheLibrariesSaidReachesStandardError) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X999")) << "a server on :999";
  XServer server(directory.Path(), XServer::Access::Open);
  ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
#if defined(__SANITIZE_ADDRESS__)
  const std::string crashed = "status 1";  // after the address sanitizer's report of the fault
#elif defined(__SANITIZE_THREAD__)
  const std::string crashed = "status 66";  // after the thread sanitizer's
#else
  const std::string crashed = "signal SEGV";
#endif
  struct Case {
    const char* name;
    Start start;
    std::string said;   // in the output
    std::string ended;  // as Ending() says it
  };
  std::vector<Case> cases = {
      {"a warning that QT_FATAL_WARNINGS makes fatal",
       {.runtime = runtime, .offscreen = false, .env = {"QT_FATAL_WARNINGS=1", "DISPLAY=:999"}},
       "qt.qpa.xcb: could not connect to display :999\n", "signal ABRT"},
      {"too few descriptors for GLib", {.runtime = runtime, .offscreen = false, .env = {"DISPLAY=" + server.Display()}, .descriptorLimit = 8},
       "Creating pipes for GWakeup: Too many open files\n", "signal TRAP"},
      {"a library that aborts", {.runtime = runtime, .env = PluginThat("abort")}, "test plugin: abort\n", "signal ABRT"},
      {"a library that crashes", {.runtime = runtime, .env = PluginThat("crash")}, "test plugin: crash\n", crashed},
      {"a library that calls exit()", {.runtime = runtime, .env = PluginThat("exit")}, "test plugin: exit\n", "status 3"},
  };
#if defined(__SANITIZE_ADDRESS__)
  cases.push_back({"the address sanitizer's report", {.runtime = runtime, .env = PluginThat("use-after-free")},
                   "ERROR: AddressSanitizer: heap-use-after-free", "status 1"});
  cases.push_back({"the undefined-behaviour sanitizer's report", {.runtime = runtime, .env = PluginThat("overflow")},
                   "runtime error: signed integer overflow", "status 1"});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Copy copy(c.start);
    ASSERT_TRUE(copy.Started());
    ASSERT_FALSE(copy.WaitShown()) << "it started";
    EXPECT_EQ(Ending(copy.Wait()), c.ended);
    const std::string output = copy.Output();
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
  }
}

// A message that Qt gives without a category (an errno warning, say) is passed on as Qt's own
// handler writes it, in its place among the lines the libraries wrote.
TEST(ProgramCopies, AQtMessageWithoutACategoryIsPassedOnAsQtWritesIt) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  Copy copy({.runtime = runtime, .env = PluginThat("uncategorised")});
  ASSERT_TRUE(copy.Started());
  ASSERT_TRUE(copy.WaitShown());
  copy.Terminate();
  const std::string output = copy.Output();
  EXPECT_NE(output.find("test plugin: uncategorised\ntest plugin: said without a category\n"), std::string::npos)
      << output;
}

// SIGHUP, SIGTERM and SIGINT (a closed terminal or ssh session, a logout, Ctrl+C) close the dialog
// as its close box does, so that a write on its way to a chip completes, and the process then ends
// by the signal, as its parent expects. The test plugin says when the dialog's window is hidden;
// told to, it sends the signal as the dialog is first shown, before the dialog's loop runs.
TEST(ProgramCopies, ATerminationSignalClosesTheDialogThenEndsTheProgramByIt) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  struct Case {
    const char* name;
    int signal;
    bool beforeTheLoop;  // sent by the plugin as the dialog is shown (else by the test once it is painted)
  };
  const Case cases[] = {{"SIGHUP while it runs", SIGHUP, false},
                        {"SIGINT while it runs", SIGINT, false},
                        {"SIGTERM before the dialog's loop runs", SIGTERM, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string watch = "vexor-test-watch" + (c.beforeTheLoop ? ":" + std::to_string(c.signal) : "");
    Copy copy({.runtime = runtime, .env = {"QT_PLUGIN_PATH=" VX_TEST_PLUGINS, "QT_QPA_GENERIC_PLUGINS=" + watch}});
    ASSERT_TRUE(copy.Started());
    if (!c.beforeTheLoop) {
      ASSERT_TRUE(copy.WaitShown());
      kill(copy.Pid(), c.signal);
    }
    EXPECT_EQ(Ending(copy.Wait()), std::string("signal ") + sigabbrev_np(c.signal));
    const std::string output = copy.Output();
    EXPECT_EQ(Count(output, "test plugin: window hidden\n"), 1u) << output;
    EXPECT_TRUE(vxtest::ReadFile("VexorChipConfigurationProg.log").ends_with("\r\r\n"));
  }
}

// Without a runtime folder of the user's alone, Qt is handed the guard's, so that it neither warns
// at every start, which would make even a second copy say something, nor makes a folder of its own.
TEST(ProgramCopies, WithoutAPrivateRuntimeFolderASecondCopyStaysSilentAndQtMakesNoFolder) {
  struct Case {
    const char* name;
    mode_t runtimeMode;  // 0: XDG_RUNTIME_DIR unset
  };
  for (const Case& c : {Case{"no runtime folder", 0}, Case{"a runtime folder open to others", 0755}}) {
    SCOPED_TRACE(c.name);
    vxtest::ScratchDirectory directory;
    const std::string tmp = directory.Path() + "/tmp";
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    std::string runtime;
    if (c.runtimeMode != 0) {
      runtime = directory.Path() + "/runtime";
      ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
      ASSERT_EQ(chmod(runtime.c_str(), c.runtimeMode), 0);
    }
    Copy first({.runtime = runtime, .tmp = tmp});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(first.WaitShown());
    Copy second({.runtime = runtime, .tmp = tmp});
    ASSERT_TRUE(second.Started());
    ASSERT_FALSE(second.WaitShown()) << "a second copy started";
    EXPECT_EQ(Ending(second.Wait()), "status 0");
    EXPECT_EQ(second.Output(), "");
    first.Terminate();
    EXPECT_EQ(first.Output().find("QStandardPaths"), std::string::npos);
    const std::vector<std::filesystem::path> made{std::filesystem::directory_iterator(tmp), {}};
    EXPECT_EQ(made, std::vector<std::filesystem::path>{tmp + "/vexor-" + std::to_string(geteuid())});
  }
}

// Only a copy that runs ends a start silently; a guard that cannot be had is a failure, said in
// one line that shows the path from the environment escaped.
TEST(ProgramCopies, AGuardThatCannotBeHadEndsTheStartWithOneLineNamingItsPath) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string guard = runtime + "/Vexor16ChipConfigurationProg";
  const std::string odd = directory.Path() + "/a\nb\x1b[31m";  // TMPDIR as it may be set
  const std::string uid = std::to_string(geteuid());
  struct Case {
    const char* name;
    Start start;
    std::function<bool()> make;
    std::string line;  // in the refusal
  };
  const Case cases[] = {
      {"a folder at the guard's name", {.runtime = runtime}, [&] { return mkdir(guard.c_str(), 0700) == 0; },
       "the file " + guard + ", but it is a folder"},
      {"a FIFO at the guard's name", {.runtime = runtime}, [&] { return mkfifo(guard.c_str(), 0600) == 0; },
       "the file " + guard + ", but it is a FIFO"},
      {"a line end and an escape sequence in TMPDIR", {.tmp = odd},
       [&] { return mkdir(odd.c_str(), 0700) == 0 && mkdir((odd + "/vexor-" + uid).c_str(), 0755) == 0; },
       directory.Path() + "/a\\nb\\u001B[31m/vexor-" + uid + " can be entered by other users (mode 0755)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(guard);
    ASSERT_TRUE(c.make());
    Start start = c.start;
    start.env = {ScenarioWithTransferLog(directory.Path())};
    Copy copy(start);
    ASSERT_TRUE(copy.Started());
    const std::string output = RefusalLine(copy);
    EXPECT_NE(output.find(c.line), std::string::npos) << output;
    ExpectNoFileMade(directory.Path());
  }
}

// `programmer >&-`: the first file the program opens would take descriptor 1, and the console's
// copy of the log lines would go there (into the X server connection, where the window then never
// shows).
TEST(ProgramCopies, ACopyStartedWithStandardOutputClosedRunsWithItOnDevNull) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  Copy copy({.runtime = runtime, .stdoutClosed = true});
  ASSERT_TRUE(copy.Started());
  ASSERT_TRUE(copy.WaitShown());
  const std::string fd1 = "/proc/" + std::to_string(copy.Pid()) + "/fd/1";
  EXPECT_EQ(std::filesystem::read_symlink(fd1), "/dev/null");
  EXPECT_EQ(Count(vxtest::ReadFile("VexorChipConfigurationProg.log"), "| Started "), 1u);
  copy.Terminate();
}

// Where /dev/null cannot be opened (a broken container, say), a closed standard stream cannot be
// led there: the start is refused rather than letting the next file opened take its number.
TEST(ProgramCopies, AClosedStandardStreamThatCannotLeadToDevNullRefusesTheStart) {
  if (std::system("unshare --mount true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace can be made";
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string file = directory.Path() + "/null";  // takes the place of /dev/null, read-only
  vxtest::WriteFile(file, "");
  struct Case {
    const char* closed;  // as the shell closes them
    std::string output;
  };
  const Case cases[] = {
      {">&-", "vexor-programmer: cannot start: standard output is closed and /dev/null cannot be opened in its place "
              "(Read-only file system)\n"},
      {">&- 2>&-", ""},  // nowhere to say it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closed);
    const std::string script =
        std::string("mount --bind \"$0\" /dev/null && mount -o remount,bind,ro /dev/null && exec \"$@\" ") + c.closed;
    Copy copy({.runtime = runtime,
               .env = {ScenarioWithTransferLog(directory.Path())},
               .wrapper = {"unshare", "--mount", "--propagation", "private", "sh", "-c", script, file}});
    ASSERT_TRUE(copy.Started());
    ASSERT_FALSE(copy.WaitShown()) << "it started";
    const int status = copy.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
    EXPECT_EQ(copy.Output(), c.output);
    ExpectNoFileMade(directory.Path());
  }
}

// Without a runtime directory of the session the guard lives in "$TMPDIR/vexor-<uid>". Another user
// who made that folder first must not make every start end without a word.
TEST(ProgramCopies, AGuardFolderOfAnotherUserEndsTheStartWithOneLineAndAFailureStatus) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  vxtest::ScratchDirectory directory;
  const std::string folder = directory.Path() + "/vexor-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
  Copy copy({.tmp = directory.Path()});
  ASSERT_TRUE(copy.Started());
  const std::string output = RefusalLine(copy);
  EXPECT_NE(output.find(folder + " belongs to another user (uid 4242)"), std::string::npos) << output;
  EXPECT_FALSE(vxtest::FileExists(directory.Path() + "/VexorChipConfigurationProg.log"));

  // Once the folder is the user's own, the programmer starts.
  ASSERT_EQ(chown(folder.c_str(), geteuid(), getegid()), 0);
  Copy again({.tmp = directory.Path()});
  ASSERT_TRUE(again.Started());
  EXPECT_TRUE(again.WaitShown());
  again.Terminate();
}

}  // namespace

// `ulimit -f` reached by the log file and by standard output redirected to a file: writes that fail
// as on a full disk, never SIGXFSZ, which would end the program. Both files keep whole lines.
TEST(ProgramCopies, AFileSizeLimitReachedByTheLogFileAndStandardOutputNeverEndsTheProgram) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  constexpr rlim_t kLimit = 200;  // less than the banner
  Copy copy({.runtime = runtime, .stdoutFile = "out.txt", .fileSizeLimit = kLimit});
  ASSERT_TRUE(copy.Started());
  EXPECT_TRUE(copy.WaitShown());
  EXPECT_TRUE(copy.Running());
  const std::string log = vxtest::ReadFile("VexorChipConfigurationProg.log");
  EXPECT_LE(log.size(), kLimit);
  EXPECT_TRUE(log.ends_with("\r\r\n")) << log;  // no cut record
  const std::string out = vxtest::ReadFile("out.txt");
  EXPECT_NE(out.find("Vexor Chip Configuration Programmer"), std::string::npos);
  EXPECT_LE(out.size(), kLimit);
  EXPECT_TRUE(out.ends_with("\r\n")) << out;  // no cut line
  copy.Terminate();
}
