// Start-up to a shown dialog: the programmer (start-up, single-instance guard, template of 63
// controls, OnInitDialog with its logger and banner) against a minimal Qt program that shows an
// empty dialog. Each iteration starts the program on the offscreen platform in a private
// directory and times it from the start until it reports its first paint (VX_TEST_SHOWN_FD);
// the program is then killed, outside the timing.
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
#include <string>
#include <vector>

namespace {

// A private working and runtime directory for the started programs (log files land there).
const std::string& ScratchDirectory() {
  static const std::string path = [] {
    std::string pattern = "/tmp/vx-startup-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    mkdir((pattern + "/runtime").c_str(), 0700);
    return pattern;
  }();
  return path;
}

// Starts `program` and returns the seconds until it reported its first paint; -1 on failure.
double TimeToShown(const char* program) {
  int shown[2];
  if (pipe2(shown, O_CLOEXEC) != 0) return -1;
  const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, shown[1], 3);
  posix_spawn_file_actions_adddup2(&actions, devnull, 1);
  posix_spawn_file_actions_addchdir_np(&actions, ScratchDirectory().c_str());
  std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + ScratchDirectory() + "/runtime",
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

void Run(benchmark::State& state, const char* program) {
  for (auto _ : state) {
    const double seconds = TimeToShown(program);
    if (seconds < 0) {
      state.SkipWithError("the program did not show its dialog");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_ProgrammerToShownDialog(benchmark::State& state) { Run(state, VX_PROGRAMMER); }
void BM_EmptyQtDialogToShown(benchmark::State& state) { Run(state, VX_EMPTY_DIALOG); }

BENCHMARK(BM_ProgrammerToShownDialog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_EmptyQtDialogToShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
