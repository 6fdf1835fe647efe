// What one log line costs beside writing and flushing the same bytes by hand: a trace line (file
// alone, and file plus standard output on /dev/null or on a full pipe), a user line (file alone,
// and with a log pane served by another thread), and a user line that shows a device's text, once
// printable and once with a line break and an escape sequence that the line shows escaped. All in
// one process, each in a private directory under $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "logging/logger.h"
#include "platform/ui/messages.h"
#include "platform/ui/thread_dispatcher.h"
#include "platform/ui/window.h"
#include "tests/support/stdout_pipe.h"

namespace {

// The bytes each kind of line puts on disk (the stamp has its real length).
const std::string kTraceBytes = "\tCDeviceCommunication::Read FAILED! VX_GetChipConfiguration [0x1f]\r\r\n";
const std::string kUserBytes = "[2024-03-03 09:05:07:045][004812] READ CONFIGURATION\r\r\n";

void LogTrace(CLogger& logger, BOOL toConsole) {
  logger.Log(TRUE, toConsole, FALSE, u"\t%s FAILED! VX_GetChipConfiguration [0x%x]", u"CDeviceCommunication::Read",
             0x1fu);
}
void LogUser(CLogger& logger) { logger.Log(FALSE, FALSE, TRUE, u"READ CONFIGURATION"); }

// A private current directory for one benchmark; removed at the end.
class Scratch {
 public:
  Scratch() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vx-bench-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) std::abort();
    m_path = buffer.data();
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_path);
  }
  ~Scratch() {
    std::filesystem::current_path(m_previous);
    std::filesystem::remove_all(m_path);
  }

 private:
  std::filesystem::path m_path, m_previous;
};

void RawWrite(benchmark::State& state, const std::string& bytes) {
  Scratch dir;
  std::FILE* f = std::fopen("raw.log", "ab");
  for (auto _ : state) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
  }
  std::fclose(f);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_RawFwriteFflush_TraceBytes(benchmark::State& state) { RawWrite(state, kTraceBytes); }
void BM_RawFwriteFflush_UserBytes(benchmark::State& state) { RawWrite(state, kUserBytes); }

void BM_TraceLine_FileOnly(benchmark::State& state) {
  Scratch dir;
  CLogger logger(nullptr);
  for (auto _ : state) LogTrace(logger, FALSE);
}

void BM_TraceLine_FileAndStdoutDevNull(benchmark::State& state) {
  Scratch dir;
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  vxtest::StdoutTo quiet(null);
  ::close(null);
  CLogger logger(nullptr);
  for (auto _ : state) LogTrace(logger, TRUE);
}

// A paused "| less": the console takes nothing, and a line must cost no more than with /dev/null.
void BM_TraceLine_FileAndStdoutFullPipe(benchmark::State& state) {
  Scratch dir;
  std::string through;
  {
    vxtest::StdoutPipe pipe;
    pipe.Fill();
    CLogger logger(nullptr);
    for (auto _ : state) LogTrace(logger, TRUE);
    through = pipe.ReadOut();
  }
  state.counters["bytes_through"] = static_cast<double>(through.size());
}

void BM_UserLine_FileOnly(benchmark::State& state) {
  Scratch dir;
  CLogger logger(nullptr);
  for (auto _ : state) LogUser(logger);
}

// A chip's description as the device check shows it: the control characters of a device's text are
// written visibly (control_escape.h), which the printable twin of the same length never needs.
void BM_UserLine_DeviceText(benchmark::State& state, const WCHAR* description) {
  Scratch dir;
  CLogger logger(nullptr);
  for (auto _ : state) logger.Log(FALSE, FALSE, TRUE, u"\tDescription: %s", description);
}

void BM_UserLine_PaneOnAnotherThread(benchmark::State& state) {
  Scratch dir;
  vxui::ThreadDispatcher ui;
  std::size_t paneUnits = 0;  // touched on the pane's thread only
  HWND pane = nullptr;
  ui.RunOnOwner([&] {
    pane = vxui::CreateWindowHandle(u"RichEdit20W", 1040, [&](UINT message, WPARAM, LPARAM lparam) -> LRESULT {
      if (message == EM_REPLACESEL)
        for (auto* p = reinterpret_cast<const WCHAR*>(lparam); *p; ++p) ++paneUnits;
      return 0;
    });
  });
  CLogger logger(pane);
  for (auto _ : state) LogUser(logger);
  std::size_t units = 0;
  ui.RunOnOwner([&] { units = paneUnits; });
  state.counters["pane_lines"] = static_cast<double>(units) / 20.0;  // "READ CONFIGURATION\r\n"
}

}  // namespace

BENCHMARK(BM_RawFwriteFflush_TraceBytes);
BENCHMARK(BM_TraceLine_FileOnly);
BENCHMARK(BM_TraceLine_FileAndStdoutDevNull);
BENCHMARK(BM_TraceLine_FileAndStdoutFullPipe);
BENCHMARK(BM_RawFwriteFflush_UserBytes);
BENCHMARK(BM_UserLine_FileOnly);
BENCHMARK_CAPTURE(BM_UserLine_DeviceText, printable, u"Vexor32 FIFO Bridge");
BENCHMARK_CAPTURE(BM_UserLine_DeviceText, line_break_and_escape, u"Vexor32\r\n\x1b[2JBridge");
BENCHMARK(BM_UserLine_PaneOnAnotherThread);

BENCHMARK_MAIN();
