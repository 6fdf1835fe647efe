// Start-up to a shown dialog: the programmer (start-up, single-instance guard, template of 63
// controls, OnInitDialog with its logger and banner) against a minimal Qt program that shows an
// empty dialog. Each iteration starts the programmer and then the empty dialog, each on the
// offscreen platform in a private directory, and times each from its start until it reports its
// first paint (VX_TEST_SHOWN_FD); the program is then killed, outside the timing. Taken in turns,
// a change in the machine's load falls on both alike. The time is the programmer's; the counter
// empty_dialog_ms is the empty dialog's mean.
//   build/plain/bench/startup_bench
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

// The started programs' working and runtime directory (their log files and guards land there),
// removed again when the benchmark ends, also when a start failed.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = "/tmp/vx-startup-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    m_path = pattern;
    mkdir((m_path + "/runtime").c_str(), 0700);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

const ScratchDirectory* g_scratch = nullptr;  // main's

// Starts `program` and returns the seconds until it reported its first paint; -1 on failure.
double TimeToShown(const char* program) {
  int shown[2];
  if (pipe2(shown, O_CLOEXEC) != 0) return -1;
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, shown[1], 3);
  posix_spawn_file_actions_adddup2(&actions, devnull, 1);
  posix_spawn_file_actions_addchdir_np(&actions, g_scratch->Path().c_str());
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + g_scratch->Path() + "/runtime",
                                  "VX_TEST_SHOWN_FD=3", "VEXOR_SIMULATION=default"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};

  const auto start = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(shown[1]);
  close(devnull);
  double seconds = -1;
  if (spawned == 0) {
    char buffer[16];
    if (read(shown[0], buffer, sizeof buffer) > 0)
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  close(shown[0]);
  return seconds;
}

void BM_ProgrammerToShownDialog(benchmark::State& state) {
  double emptyDialogSeconds = 0;
  for (auto _ : state) {
    const double programmer = TimeToShown(VX_PROGRAMMER);
    const double emptyDialog = TimeToShown(VX_EMPTY_DIALOG);
    if (programmer < 0 || emptyDialog < 0) {
      state.SkipWithError(programmer < 0 ? "the programmer did not show its dialog"
                                         : "the empty dialog was not shown");
      break;
    }
    state.SetIterationTime(programmer);
    emptyDialogSeconds += emptyDialog;
  }
  state.counters["empty_dialog_ms"] = benchmark::Counter(emptyDialogSeconds * 1000, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ProgrammerToShownDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const ScratchDirectory scratch;
  g_scratch = &scratch;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
