// The built programmer as processes on the offscreen platform: one copy per session. A second copy
// ends at once and silently; once the first has ended, a new copy starts normally. A guard that
// another user has taken ends the start with one line and a failure status.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

class Copy {
 public:
  // Starts the programmer in the current directory with `runtime` as its session's runtime directory
  // (empty: none) and `tmp` as TMPDIR (empty: not set).
  explicit Copy(const std::string& runtime, bool withDisplay = true, const std::string& tmp = "") {
    int shown[2];
    int output[2];
    if (pipe2(shown, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, shown[1], 3);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    std::vector<std::string> env = {"VX_TEST_SHOWN_FD=3", "VEXOR_SIMULATION=default"};
    if (!runtime.empty()) env.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (!tmp.empty()) env.push_back("TMPDIR=" + tmp);
    if (withDisplay) env.emplace_back("QT_QPA_PLATFORM=offscreen");
    for (const char* keep : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "PATH", "HOME"})
      if (const char* value = getenv(keep)) env.push_back(std::string(keep) + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char program[] = VX_PROGRAM;
    char* argv[] = {program, nullptr};
    if (posix_spawn(&m_pid, program, &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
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

TEST(ProgramCopies, ASecondCopyEndsSilentlyAndACopyAfterTheFirstStartsNormally) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string log = directory.Path() + "/VexorChipConfigurationProg.log";

  Copy first(runtime);
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(first.WaitShown());
  const std::string logWithOne = vxtest::ReadFile(log);
  EXPECT_EQ(Count(logWithOne, "| Started "), 1u);

  {
    Copy second(runtime);
    ASSERT_TRUE(second.Started());
    EXPECT_FALSE(second.WaitShown());  // ended without painting anything
    const int status = second.Wait();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(second.Output(), "");
  }
  EXPECT_EQ(vxtest::ReadFile(log), logWithOne);  // not one line more
  EXPECT_TRUE(first.Running());

  first.Terminate();
  Copy third(runtime);
  ASSERT_TRUE(third.Started());
  EXPECT_TRUE(third.WaitShown());
  EXPECT_EQ(Count(vxtest::ReadFile(log), "| Started "), 2u);
  third.Terminate();
}

TEST(ProgramCopies, WithoutADisplayItSaysSoInOneLineAndHowToRunItUnderXvfb) {
  vxtest::ScratchDirectory directory;
  const std::string runtime = directory.Path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  Copy copy(runtime, false);
  ASSERT_TRUE(copy.Started());
  const std::string output = RefusalLine(copy);
  EXPECT_NE(output.find("no display"), std::string::npos) << output;
  EXPECT_NE(output.find("xvfb-run -a scripts/run"), std::string::npos) << output;
  EXPECT_FALSE(vxtest::FileExists(directory.Path() + "/VexorChipConfigurationProg.log"));
}

// Without a runtime directory of the session the guard lives in "$TMPDIR/vexor-<uid>". Another user
// who made that folder first must not make every start end without a word.
TEST(ProgramCopies, AGuardFolderOfAnotherUserEndsTheStartWithOneLineAndAFailureStatus) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
  vxtest::ScratchDirectory directory;
  const std::string folder = directory.Path() + "/vexor-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
  Copy copy("", true, directory.Path());
  ASSERT_TRUE(copy.Started());
  const std::string output = RefusalLine(copy);
  EXPECT_NE(output.find(folder + " belongs to another user (uid 4242)"), std::string::npos) << output;
  EXPECT_FALSE(vxtest::FileExists(directory.Path() + "/VexorChipConfigurationProg.log"));

  // Once the folder is the user's own, the programmer starts.
  ASSERT_EQ(chown(folder.c_str(), geteuid(), getegid()), 0);
  Copy again("", true, directory.Path());
  ASSERT_TRUE(again.Started());
  EXPECT_TRUE(again.WaitShown());
  again.Terminate();
}

}  // namespace
